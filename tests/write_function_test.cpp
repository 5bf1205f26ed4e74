// The GIF through the caller's write function: the bytes of the in-memory and
// file outputs, in calls of a bounded size; a refusal from the function ends
// the conversion at once; the version the library reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace {

// The most bytes one call may carry, as the header promises.
constexpr size_t LargestCall = 65536;

// What a write function was given, call by call. It refuses call failAt
// (counting from 1), when that is not 0, with a value other than 1.
struct Recorder {
  std::vector<uint8_t> bytes;
  std::vector<size_t> counts;
  size_t failAt = 0;
};

int ZELLIB_CALL Record(void* context, const unsigned char* bytes, size_t count) {
  Recorder& recorder = *static_cast<Recorder*>(context);
  recorder.counts.push_back(count);
  if (recorder.counts.size() == recorder.failAt) return -7;
  recorder.bytes.insert(recorder.bytes.end(), bytes, bytes + count);
  return 0;
}

struct PictureCase {
  const char* name;
  int width, height, bitsPerPixel;
  bool oneColour;  // every index 0: a GIF far smaller than its pixels
  ZelGifOptions options;
};

// Random indices, or all 0.
IndexedImage Picture(const PictureCase& c) {
  IndexedImage image = RandomImage(c.width, c.height, c.bitsPerPixel, static_cast<uint32_t>(c.width));
  if (c.oneColour) std::fill(image.indices.begin(), image.indices.end(), 0);
  return image;
}

ZelConvertOptions ConvertOptionsWith(const ZelGifOptions& gif) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif = gif;
  return options;
}

std::vector<uint8_t> InMemory(const Dib& dib, const ZelGifOptions& options) {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(ZelEncodeGif(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(),
                         &options, &bytes, &size),
            ZelOk);
  std::vector<uint8_t> gif(bytes, bytes + size);
  ZelFreeGif(bytes);
  return gif;
}

ZelStatus Stream(const Dib& dib, const ZelGifOptions& options, Recorder& recorder) {
  return ZelEncodeGifTo(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(),
                        &options, Record, &recorder);
}

ZelStatus StreamBmp(const std::vector<uint8_t>& bmp, const ZelGifOptions& options, Recorder& recorder,
                    ZelConvertReport* report = nullptr) {
  const ZelConvertOptions convertOptions = ConvertOptionsWith(options);
  return ZelConvertBmpTo(bmp.data(), bmp.size(), &convertOptions, Record, &recorder, report);
}

class WriteFunction : public testing::TestWithParam<PictureCase> {};

TEST_P(WriteFunction, GetsTheBytesOfEveryOtherOutputInBoundedCalls) {
  const PictureCase& c = GetParam();
  const IndexedImage image = Picture(c);
  const Dib dib = MakeDib(image);
  const std::vector<uint8_t> gif = InMemory(dib, c.options);
  ASSERT_FALSE(gif.empty());

  Recorder streamed;
  ASSERT_EQ(Stream(dib, c.options, streamed), ZelOk);
  EXPECT_TRUE(streamed.bytes == gif) << streamed.bytes.size() << " bytes streamed, " << gif.size() << " in memory";
  for (const size_t count : streamed.counts) {
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, LargestCall);
  }

  TempFolder folder;
  const std::string path = (folder / "out.gif").string();
  ASSERT_EQ(ZelWriteGifFile(path.c_str(), dib.header.data(), dib.header.size(), dib.pixels.data(),
                            dib.pixels.size(), &c.options),
            ZelOk);
  EXPECT_TRUE(ReadFileBytes(path) == gif);

  // The BMP of the same picture, through ZelConvertBmpTo and in memory.
  const std::vector<uint8_t> bmp = MakeBmpFile(image);
  Recorder fromBmp;
  ASSERT_EQ(StreamBmp(bmp, c.options, fromBmp), ZelOk);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelConvertBmp(bmp.data(), bmp.size(), &c.options, &bytes, &size), ZelOk);
  const std::vector<uint8_t> bmpGif(bytes, bytes + size);
  ZelFreeGif(bytes);
  EXPECT_TRUE(fromBmp.bytes == bmpGif);
  EXPECT_TRUE(bmpGif == gif);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WriteFunction,
    testing::Values(PictureCase{"OnePixel", 1, 1, 1, false, {0, 0, 0, 0}},
                    PictureCase{"SmallTransparentInterlaced", 33, 17, 4, false, {1, 3, 1, 0}},
                    // LZW makes noise larger than its pixels: the memory block grows.
                    PictureCase{"EightBitNoise", 700, 500, 8, false, {0, 0, 0, 1}},
                    PictureCase{"OneBitNoiseInterlaced", 2000, 1500, 1, false, {0, 0, 1, 0}},
                    // A few kilobytes where the pixels take megabytes: the block is trimmed.
                    PictureCase{"OneColour", 3000, 2000, 8, true, {1, 0, 0, 0}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// A write function that refuses the first, a middle or the last call ends
// the conversion there: ZelWriteFailed and no further call.
TEST(WriteFunction, RefusalEndsTheConversionAtOnce) {
  const IndexedImage image = Picture(PictureCase{"", 700, 500, 8, false, {}});
  const Dib dib = MakeDib(image);
  const std::vector<uint8_t> bmp = MakeBmpFile(image);
  const ZelGifOptions options = {0, 0, 1, 0};
  Recorder whole;
  ASSERT_EQ(Stream(dib, options, whole), ZelOk);
  const size_t calls = whole.counts.size();
  ASSERT_GE(calls, 3u) << "the GIF needs a first, a middle and a last call";

  for (const size_t failAt : {size_t{1}, calls / 2 + 1, calls}) {
    SCOPED_TRACE("refused call " + std::to_string(failAt) + " of " + std::to_string(calls));
    Recorder fromDib;
    fromDib.failAt = failAt;
    EXPECT_EQ(Stream(dib, options, fromDib), ZelWriteFailed);
    EXPECT_EQ(fromDib.counts.size(), failAt);

    Recorder fromBmp;
    fromBmp.failAt = failAt;
    ZelConvertReport report{};
    report.structSize = sizeof report;
    EXPECT_EQ(StreamBmp(bmp, options, fromBmp, &report), ZelWriteFailed);
    EXPECT_EQ(fromBmp.counts.size(), failAt);
    EXPECT_EQ(report.width, 0) << "a report is filled only on success";
  }
}

// What is refused before the first byte makes no call.
TEST(WriteFunction, RefusalsBeforeTheFirstByteMakeNoCall) {
  const Dib dib = MakeDib(RandomImage(20, 10, 4, 5));
  const ZelGifOptions badIndex = {1, 16, 0, 0};
  Recorder recorder;
  EXPECT_EQ(Stream(dib, badIndex, recorder), ZelBadTransparentIndex);
  EXPECT_EQ(ZelEncodeGifTo(dib.header.data(), dib.header.size() - 1, dib.pixels.data(), dib.pixels.size(),
                           nullptr, Record, &recorder),
            ZelTruncatedBitmap);
  EXPECT_EQ(ZelEncodeGifTo(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(),
                           nullptr, nullptr, &recorder),
            ZelInvalidArgument);

  const std::vector<uint8_t> bmp = MakeBmpFile(RandomImage(20, 10, 4, 5));
  EXPECT_EQ(ZelConvertBmpTo(bmp.data(), 1, nullptr, Record, &recorder, nullptr), ZelNotABitmap);
  EXPECT_EQ(ZelConvertBmpTo(bmp.data(), bmp.size(), nullptr, nullptr, &recorder, nullptr), ZelInvalidArgument);
  ZelConvertOptions tooFewColours = ConvertOptionsWith({0, 0, 0, 0});
  tooFewColours.maxColours = 1;
  EXPECT_EQ(ZelConvertBmpTo(bmp.data(), bmp.size(), &tooFewColours, Record, &recorder, nullptr), ZelBadOptions);
  EXPECT_TRUE(recorder.counts.empty());
}

// The library keeps its encoding memory between calls: a conversion started
// from inside a write function, while the outer one holds that memory, must
// get memory of its own and leave the outer conversion's bytes alone.
struct Nested {
  Dib inner;
  std::vector<uint8_t> innerGif;
  std::vector<uint8_t> outerBytes;
  int calls = 0;
  int mismatches = 0;
};

int ZELLIB_CALL ConvertInside(void* context, const unsigned char* bytes, size_t count) {
  Nested& nested = *static_cast<Nested*>(context);
  ++nested.calls;
  nested.outerBytes.insert(nested.outerBytes.end(), bytes, bytes + count);
  Recorder inner;
  const ZelStatus status =
      ZelEncodeGifTo(nested.inner.header.data(), nested.inner.header.size(), nested.inner.pixels.data(),
                     nested.inner.pixels.size(), nullptr, Record, &inner);
  if (status != ZelOk || inner.bytes != nested.innerGif) ++nested.mismatches;
  return 0;
}

TEST(WriteFunction, ConversionInsideItGivesBothTheirOwnBytes) {
  // Different depths, so that a shared state would show in both GIFs.
  const Dib outer = MakeDib(RandomImage(700, 500, 8, 3));
  Nested nested;
  nested.inner = MakeDib(RandomImage(300, 200, 4, 4));
  const ZelGifOptions none = {0, 0, 0, 0};
  nested.innerGif = InMemory(nested.inner, none);
  const std::vector<uint8_t> outerGif = InMemory(outer, none);

  ASSERT_EQ(ZelEncodeGifTo(outer.header.data(), outer.header.size(), outer.pixels.data(), outer.pixels.size(),
                           nullptr, ConvertInside, &nested),
            ZelOk);
  EXPECT_GE(nested.calls, 3) << "the outer GIF should take several calls";
  EXPECT_EQ(nested.mismatches, 0);
  EXPECT_TRUE(nested.outerBytes == outerGif);
}

TEST(WriteFunction, ReportIsTheOneTheInMemoryConversionGives) {
  const std::vector<uint8_t> bmp = MakeBmpFile(RandomImage(45, 31, 4, 12));
  const ZelConvertOptions options = ConvertOptionsWith({1, 9, 0, 0});
  ZelConvertReport inMemory{}, streamed{};
  inMemory.structSize = streamed.structSize = sizeof(ZelConvertReport);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &bytes, &size, &inMemory), ZelOk);
  ZelFreeGif(bytes);
  Recorder recorder;
  ASSERT_EQ(ZelConvertBmpTo(bmp.data(), bmp.size(), &options, Record, &recorder, &streamed), ZelOk);
  EXPECT_EQ(recorder.bytes.size(), size);
  EXPECT_EQ(streamed.width, 45);
  EXPECT_EQ(streamed.height, 31);
  EXPECT_EQ(streamed.transparent, 1);
  EXPECT_EQ(std::memcmp(&streamed, &inMemory, sizeof streamed), 0);
}

TEST(Version, IsTheHeadersInEveryForm) {
  char composed[32];
  std::snprintf(composed, sizeof composed, "%d.%d.%d", ZELLIB_VERSION_MAJOR, ZELLIB_VERSION_MINOR,
                ZELLIB_VERSION_PATCH);
  EXPECT_STREQ(ZELLIB_VERSION_STRING, composed);
  EXPECT_STREQ(ZelVersion(), ZELLIB_VERSION_STRING);
}

}  // namespace
