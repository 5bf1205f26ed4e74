// The progress function of ZelConvertOptions (told the rows, able to stop a
// conversion), and files whose pixels end early: the rows the report says
// they hold, and GIFs the same as those of the file with its missing bytes
// written out as zeros.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace {

struct Call {
  unsigned rowsDone;
  unsigned rowsTotal;
};

struct Recorder {
  std::vector<Call> calls;
  size_t stopAt = SIZE_MAX;  // answer non-zero to this call (0: the first)
};

int ZELLIB_CALL Record(void* context, unsigned rowsDone, unsigned rowsTotal) {
  auto& recorder = *static_cast<Recorder*>(context);
  recorder.calls.push_back({rowsDone, rowsTotal});
  return recorder.calls.size() > recorder.stopAt ? 1 : 0;
}

ZelConvertOptions Options(bool interlaced = false, int maxColours = 256, bool dither = true) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif.interlaced = interlaced ? 1 : 0;
  options.maxColours = maxColours;
  options.dither = dither ? 1 : 0;
  return options;
}

ZelConvertReport NewReport() {
  ZelConvertReport report{};
  report.structSize = sizeof report;
  return report;
}

std::vector<uint8_t> Convert(const std::vector<uint8_t>& bmp, const ZelConvertOptions& options,
                             ZelStatus expected = ZelOk, ZelConvertReport* report = nullptr) {
  unsigned char* gif = nullptr;
  size_t size = 0;
  EXPECT_EQ(ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &size, report), expected);
  std::vector<uint8_t> bytes(gif, gif + size);
  ZelFreeGif(gif);
  return bytes;
}

// A 24-bit, or 32-bit with an alpha mask, picture: gradients and grain.
std::vector<uint8_t> TrueColourBmp(int width, int height, int bits, bool topDown, uint32_t seed) {
  const int stride = RowStride(width, bits);
  const uint32_t headerSize = bits == 32 ? 108 : 40;
  const uint32_t offset = 14 + headerSize;
  std::vector<uint8_t> bmp = {'B', 'M'};
  PutUint32(bmp, offset + static_cast<uint32_t>(stride * height));
  PutUint32(bmp, 0);
  PutUint32(bmp, offset);
  PutUint32(bmp, headerSize);
  PutUint32(bmp, static_cast<uint32_t>(width));
  PutUint32(bmp, static_cast<uint32_t>(topDown ? -height : height));
  PutUint16(bmp, 1);
  PutUint16(bmp, static_cast<uint32_t>(bits));
  PutUint32(bmp, bits == 32 ? 3 : 0);  // BI_BITFIELDS for the alpha mask
  for (int i = 0; i < 5; ++i) PutUint32(bmp, 0);
  if (bits == 32) {
    for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutUint32(bmp, mask);
    bmp.resize(offset, 0);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 28) - 8;
      for (const int value : {x * 255 / width + grain, y * 255 / height, (x + y) % 200 + grain}) {
        bmp.push_back(static_cast<uint8_t>(std::min(255, std::max(0, value))));
      }
      if (bits == 32) bmp.push_back(x % 7 == 0 ? 0 : 255);
    }
    bmp.resize(bmp.size() + static_cast<size_t>(stride - width * bits / 8), 0);
  }
  return bmp;
}

TEST(ConversionProgress, ToldTheRowsAndTheSameBytes) {
  const std::vector<uint8_t> pictures[] = {
      MakeBmpFile(RandomImage(40, 300, 1, 1)), MakeBmpFile(RandomImage(33, 130, 4, 2)),
      MakeBmpFile(RandomImage(21, 64, 8, 3)), TrueColourBmp(50, 100, 24, false, 4)};
  for (const std::vector<uint8_t>& bmp : pictures) {
    for (const bool interlaced : {false, true}) {
      ZelConvertOptions options = Options(interlaced);
      const std::vector<uint8_t> plain = Convert(bmp, options);
      Recorder recorder;
      options.progress = Record;
      options.progressContext = &recorder;
      ZelConvertReport report = NewReport();
      EXPECT_EQ(Convert(bmp, options, ZelOk, &report), plain);
      // While a palette is chosen every 64 rows counted, with none encoded;
      // then every 64 rows encoded and at the end.
      const auto rows = static_cast<unsigned>(report.height);
      const size_t counting = report.bitsPerPixel > 8 ? rows / 64 : 0;
      ASSERT_EQ(recorder.calls.size(), counting + rows / 64 + 1);
      for (size_t i = 0; i < recorder.calls.size(); ++i) {
        const size_t encoded = i < counting ? 0 : i + 1 - counting;
        EXPECT_EQ(recorder.calls[i].rowsTotal, rows);
        EXPECT_EQ(recorder.calls[i].rowsDone, i + 1 < recorder.calls.size() ? 64 * encoded : rows);
      }
    }
  }
}

TEST(ConversionProgress, NonZeroAnswerStopsEveryOutput) {
  const std::vector<uint8_t> bmp = TrueColourBmp(64, 400, 24, false, 5);
  // Told 6 times while its palette is chosen, then 7 times while it is
  // encoded: stopped while counting, while encoding, and at the end.
  for (const size_t stopAt : {size_t{0}, size_t{8}, size_t{12}}) {
    Recorder recorder;
    recorder.stopAt = stopAt;
    ZelConvertOptions options = Options();
    options.progress = Record;
    options.progressContext = &recorder;
    EXPECT_TRUE(Convert(bmp, options, ZelCancelled).empty());
    EXPECT_EQ(recorder.calls.size(), stopAt + 1) << "not called once it was told to stop";

    TempFolder folder;
    recorder.calls.clear();
    const std::string gif = (folder / "out.gif").string();
    EXPECT_EQ(ZelConvertBmpToFileEx(bmp.data(), bmp.size(), gif.c_str(), &options, nullptr), ZelCancelled);
    WriteFileBytes(folder / "in.bmp", bmp);
    recorder.calls.clear();
    EXPECT_EQ(ZelConvertBmpFileEx((folder / "in.bmp").string().c_str(), gif.c_str(), &options, nullptr),
              ZelCancelled);
    // No GIF and no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"in.bmp"});
  }
}

// Rows read packed (1 bit) or mapped to a chosen palette (from a colour
// table or from 24-bit colours), in order or pass by pass: stopped while
// they are encoded, and the next conversion's GIF as it was.
TEST(ConversionProgress, StopsWhereToldInEveryKindOfRows) {
  const std::vector<uint8_t> pictures[] = {MakeBmpFile(RandomImage(40, 300, 1, 10)),
                                           MakeBmpFile(RandomImage(33, 300, 8, 11)),
                                           TrueColourBmp(30, 300, 24, true, 12)};
  for (const std::vector<uint8_t>& bmp : pictures) {
    for (const bool interlaced : {false, true}) {
      const ZelConvertOptions plain = Options(interlaced, 16);
      const std::vector<uint8_t> before = Convert(bmp, plain);
      Recorder recorder;
      ZelConvertOptions options = plain;
      options.progress = Record;
      options.progressContext = &recorder;
      Convert(bmp, options);
      const size_t counting = recorder.calls.size() - (300 / 64 + 1);
      recorder.calls.clear();
      recorder.stopAt = counting + 2;  // the third call while encoding
      EXPECT_TRUE(Convert(bmp, options, ZelCancelled).empty());
      ASSERT_EQ(recorder.calls.size(), counting + 3);
      EXPECT_EQ(recorder.calls.back().rowsDone, 3u * 64);
      EXPECT_EQ(Convert(bmp, plain), before);
    }
  }
}

struct CutCase {
  const char* name;
  std::vector<uint8_t> bmp;
  size_t pixelStart;  // where its rows begin
  size_t rowBytes;    // the stride
  size_t padding;     // of those, bytes after the pixels
};

TEST(FileCutShort, RowsFoundAndTheGifOfItsZeros) {
  const CutCase cases[] = {
      {"EightBit", MakeBmpFile(RandomImage(21, 40, 8, 6)), 14 + 40 + 1024, 24, 3},
      {"TwentyFourBit", TrueColourBmp(30, 40, 24, false, 7), 54, 92, 2},
      {"TwentyFourBitTopDown", TrueColourBmp(30, 40, 24, true, 8), 54, 92, 2},
      {"ThirtyTwoBitWithAlpha", TrueColourBmp(30, 40, 32, false, 9), 14 + 108, 120, 0},
  };
  const ZelConvertOptions settings[] = {Options(), Options(true), Options(false, 16), Options(true, 16),
                                        Options(false, 8, false), Options(false, 2)};
  for (const CutCase& c : cases) {
    // Rows in full: none, a few and a part, all (without the last row's padding).
    for (const size_t rowsKept : {size_t{0}, size_t{7}, size_t{40}}) {
      const size_t cut =
          rowsKept == 40 ? c.bmp.size() - c.padding : c.pixelStart + rowsKept * c.rowBytes + c.rowBytes / 2;
      const std::vector<uint8_t> shortFile(c.bmp.begin(), c.bmp.begin() + static_cast<long>(cut));
      std::vector<uint8_t> zeros = shortFile;
      zeros.resize(c.bmp.size(), 0);
      for (const ZelConvertOptions& options : settings) {
        ZelConvertReport report = NewReport();
        EXPECT_EQ(Convert(shortFile, options, ZelOk, &report), Convert(zeros, options))
            << c.name << " " << rowsKept << " rows, " << options.maxColours << " colours";
        EXPECT_EQ(report.rowsFound, static_cast<int>(rowsKept)) << c.name;
        EXPECT_EQ(report.height, 40);
      }
    }
    ZelConvertReport whole = NewReport();
    Convert(c.bmp, Options(), ZelOk, &whole);
    EXPECT_EQ(whole.rowsFound, 40) << c.name;
  }
}

}  // namespace
