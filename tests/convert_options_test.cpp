// The settings that grow (ZelConvertOptions), the report, and pictures whose
// palette the library chooses, through the public functions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace {

// One pixel of a picture held top row first, left to right; alpha is written only when the BMP is
// built with alpha.
struct RgbaPixel {
  uint8_t red, green, blue, alpha;
};

// A 32-bit BMP with a v5 header whose masks take the fourth byte as alpha,
// or a 24-bit one (alpha dropped), bottom row first.
std::vector<uint8_t> MakeTruecolourBmp(int width, int height, const std::vector<RgbaPixel>& pixels,
                                       bool withAlpha) {
  const int bytesPerPixel = withAlpha ? 4 : 3;
  // Each BMP row is padded to a multiple of 4 bytes: 30 pixels at 3 bytes give 90, rounded up to
  // 92; 61 give 183, rounded to 184.
  const uint32_t stride = static_cast<uint32_t>((width * bytesPerPixel + 3) / 4 * 4);
  const uint32_t infoSize = withAlpha ? 124 : 40;
  // The header size written next tells a reader which header layout follows; the offset is where
  // the pixel rows begin.
  const uint32_t offset = 14 + infoSize;
  std::vector<uint8_t> file = {'B', 'M'};
  // The file size field counts the headers plus every padded row.
  PutUint32(file, offset + stride * static_cast<uint32_t>(height));
  PutUint32(file, 0);
  PutUint32(file, offset);
  PutUint32(file, infoSize);
  PutUint32(file, static_cast<uint32_t>(width));
  // A positive height declares the rows stored bottom first, which the row loop below follows.
  PutUint32(file, static_cast<uint32_t>(height));
  PutUint16(file, 1);
  PutUint16(file, static_cast<uint32_t>(bytesPerPixel * 8));
  PutUint32(file, withAlpha ? 3 : 0);  // BI_BITFIELDS
  // Size of the pixel data, padding included.
  PutUint32(file, stride * static_cast<uint32_t>(height));
  // The remaining four fields of the 40-byte layout are left zero.
  for (int i = 0; i < 4; ++i) PutUint32(file, 0);
  if (withAlpha) {
    // Masks in the order red, green, blue, alpha, matching the blue-green-red-alpha bytes written
    // per pixel.
    for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutUint32(file, mask);
    PutUint32(file, 0x73524742);  // 'sRGB'
    // Zero-fills the rest of the 124-byte header so the pixels start exactly at the offset.
    file.resize(offset, 0);
  }
  // Last picture row first, as the positive height requires.
  for (int y = height - 1; y >= 0; --y) {
    const size_t rowStart = file.size();
    for (int x = 0; x < width; ++x) {
      const RgbaPixel& p = pixels[static_cast<size_t>(y * width + x)];
      // BMP keeps each pixel as blue, green, red.
      file.insert(file.end(), {p.blue, p.green, p.red});
      if (withAlpha) file.push_back(p.alpha);
    }
    // Pads the row out to the stride with zeros.
    file.resize(rowStart + stride, 0);
  }
  return file;
}

// A smooth picture with texture: far more than 256 colours.
std::vector<RgbaPixel> PhotoLike(int width, int height) {
  // The noise has a fixed seed, so two calls with the same size give identical pixels; tests rely
  // on this when they build the same picture twice.
  std::vector<RgbaPixel> pixels;
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245 + 12345;
      // Grain runs from -4 to 4, enough to make neighbouring pixels differ so the colour count
      // stays far above 256.
      const int grain = static_cast<int>((noise >> 16) % 9) - 4;
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      // Red follows x, green follows y, blue the diagonal, each clamped to 0..255; every pixel is
      // opaque.
      pixels.push_back({clamp(x * 255 / width + grain), clamp(y * 255 / height + grain),
                        clamp((x + y) * 127 / (width + height) + 64 + grain), 255});
    }
  }
  return pixels;
}

// What one conversion gave: its status, its bytes and the report filled beside them.
struct Converted {
  ZelStatus status;
  std::vector<uint8_t> gif;
  ZelConvertReport report;
};

Converted Convert(const std::vector<uint8_t>& bmp, const ZelConvertOptions* options) {
  Converted result{};
  // The full report size asks the library to fill every field.
  result.report.structSize = sizeof result.report;
  unsigned char* bytes = nullptr;
  size_t size = 0;
  result.status = ZelConvertBmpEx(bmp.data(), bmp.size(), options, &bytes, &size, &result.report);
  // The bytes are copied before the library's buffer is freed; if the call leaves the pointer null
  // and the size zero, the copy is empty.
  result.gif.assign(bytes, bytes + size);
  ZelFreeGif(bytes);
  return result;
}

DecodedGif Decode(const std::vector<uint8_t>& gif) {
  TempFolder folder;
  // The decoder reads from a path, so the bytes go through a temporary file first.
  WriteFileBytes(folder / "x.gif", gif);
  DecodedGif decoded = DecodeGif(folder / "x.gif");
  EXPECT_TRUE(decoded.ok) << decoded.error;
  return decoded;
}

ZelConvertOptions Defaults() {
  ZelConvertOptions options;
  // Filling with a non-zero pattern first means any field the initialiser skips keeps that pattern
  // and shows up in the checks of the defaults.
  std::memset(&options, 0xA5, sizeof options);
  ZelInitConvertOptions(&options);
  return options;
}

const std::vector<uint8_t>& ClassicFile() {
  // Built once and shared: a 37 by 11 picture that carries its own colour table, as the report
  // cases below expect 8 bits and 256 colours.
  static const std::vector<uint8_t> file = MakeBmpFile(RandomImage(37, 11, 8, 9));
  return file;
}

TEST(ConvertOptions, DefaultsAreExactColoursDitheredUpTo256) {
  const ZelConvertOptions options = Defaults();
  EXPECT_EQ(options.structSize, sizeof options);
  EXPECT_EQ(options.gif.transparency, 0);
  EXPECT_EQ(options.gif.interlaced, 0);
  EXPECT_EQ(options.gif.exactPalette, 1);
  EXPECT_EQ(options.maxColours, 256);
  EXPECT_EQ(options.dither, 1);
  // Null is the defaults.
  const std::vector<uint8_t> photo = MakeTruecolourBmp(40, 30, PhotoLike(40, 30), false);
  // A null options pointer converts exactly as the initialised defaults do.
  EXPECT_EQ(Convert(photo, nullptr).gif, Convert(photo, &options).gif);
}

// A caller's structure is read as far as its size says; the rest are defaults.
TEST(ConvertOptions, ReadAsFarAsTheCallersStructureGoes) {
  const std::vector<uint8_t> photo = MakeTruecolourBmp(40, 30, PhotoLike(40, 30), false);
  ZelConvertOptions full = Defaults();
  full.maxColours = 8;
  full.dither = 0;
  ZelConvertOptions shortened = full;
  // With the size ending before maxColours, neither maxColours nor dither is read, so the result
  // must equal the all-defaults conversion.
  shortened.structSize = offsetof(ZelConvertOptions, maxColours);  // as a caller knowing only gif
  const Converted expected = Convert(photo, nullptr);
  EXPECT_EQ(Convert(photo, &shortened).gif, expected.gif);
  // Now maxColours is read but dither is not, so this must match a conversion with 8 colours and
  // default dithering.
  shortened.structSize = offsetof(ZelConvertOptions, dither);
  ZelConvertOptions eight = Defaults();
  eight.maxColours = 8;
  EXPECT_EQ(Convert(photo, &shortened).gif, Convert(photo, &eight).gif);
  // Full size reads dither as 0; differing from the dithered 8-colour result proves it was taken.
  EXPECT_NE(Convert(photo, &full).gif, Convert(photo, &eight).gif);  // dither was read

  struct Refused {
    size_t structSize;
    int maxColours;
  };
  // Refused: a zero size, a size too short to hold what the library needs, and colour counts of 1,
  // 257 and -3, just outside the 2 and 256 that other tests accept.
  for (const Refused& refused : {Refused{0, 256}, Refused{sizeof(size_t) + 12, 256},
                                 Refused{sizeof full, 1}, Refused{sizeof full, 257},
                                 Refused{sizeof full, -3}}) {
    ZelConvertOptions bad = Defaults();
    bad.structSize = refused.structSize;
    bad.maxColours = refused.maxColours;
    EXPECT_EQ(Convert(photo, &bad).status, ZelBadOptions) << refused.structSize << " " << refused.maxColours;
  }
}

// A caller built against a newer header passes a larger structure: settings
// this library does not know are taken only when they are zero.
TEST(ConvertOptions, UnknownSettingsAreRefusedUnlessZero) {
  const std::vector<uint8_t> photo = MakeTruecolourBmp(40, 30, PhotoLike(40, 30), false);
  struct Newer {
    ZelConvertOptions known;
    int later[3];
  };
  Newer newer;
  // Zeroing the whole structure first means the trailing members and any padding between them are
  // all zero, which is what must be accepted.
  std::memset(&newer, 0, sizeof newer);  // padding included: every byte past the known ones is zero
  newer.known = Defaults();
  // The size declares the larger structure, so the library sees bytes it does not know.
  newer.known.structSize = sizeof newer;
  newer.known.maxColours = 8;
  ZelConvertOptions eight = Defaults();
  eight.maxColours = 8;
  const Converted expected = Convert(photo, &eight);
  ASSERT_EQ(expected.status, ZelOk);
  // Zero unknown settings change nothing: the bytes equal the known-only 8-colour conversion.
  EXPECT_EQ(Convert(photo, &newer.known).gif, expected.gif);
  for (int member = 0; member < 3; ++member) {
    Newer asking = newer;
    // Setting any one unknown member makes the whole call refused.
    asking.later[member] = 1;
    EXPECT_EQ(Convert(photo, &asking.known).status, ZelBadOptions) << "member " << member;
  }
}

// The functions that take a ZelGifOptions give what the Ex ones give with the
// same four settings and the defaults for the rest.
TEST(ConvertOptions, GifOptionsAreTheDefaultsWithTheirFourSettings) {
  const std::vector<uint8_t> photo = MakeTruecolourBmp(33, 21, PhotoLike(33, 21), false);
  for (const std::vector<uint8_t>* file : {&ClassicFile(), &photo}) {
    // Two sets of gif settings: all zero, and the last two fields set.
    for (const ZelGifOptions& gifOptions : {ZelGifOptions{0, 0, 0, 0}, ZelGifOptions{0, 0, 1, 1}}) {
      ZelConvertOptions options = Defaults();
      options.gif = gifOptions;
      unsigned char* bytes = nullptr;
      size_t size = 0;
      // The older entry point, given only gif settings, must produce the same bytes as the Ex call
      // with defaults elsewhere.
      ASSERT_EQ(ZelConvertBmp(file->data(), file->size(), &gifOptions, &bytes, &size), ZelOk);
      const std::vector<uint8_t> gif(bytes, bytes + size);
      ZelFreeGif(bytes);
      EXPECT_EQ(gif, Convert(*file, &options).gif);
    }
  }
}

TEST(ConvertOptions, ReportSaysWhatTheConversionFound) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bmp;
    int maxColours;
    ZelConvertReport expected;
  };
  std::vector<RgbaPixel> fewColours = PhotoLike(20, 10);
  // Red keeps only its top two bits and green and blue are fixed, so at most four colours appear.
  for (RgbaPixel& p : fewColours) p = {static_cast<uint8_t>(p.red & 0xC0), 7, 9, 255};
  std::vector<RgbaPixel> halfClear = fewColours;
  // Every other pixel gets a partial alpha; the expected report counts these as transparent,
  // adding one palette entry to the four colours.
  for (size_t i = 0; i < halfClear.size(); i += 2) halfClear[i].alpha = 100;
  const Case cases[] = {
      {"classic", ClassicFile(), 256, {0, 37, 11, 8, 256, 0, 0, 11, 0}},
      {"classic reduced", ClassicFile(), 16, {0, 37, 11, 8, 16, 1, 0, 11, 0}},
      {"photo", MakeTruecolourBmp(40, 30, PhotoLike(40, 30), false), 256, {0, 40, 30, 24, 256, 1, 0, 30, 0}},
      {"four colours", MakeTruecolourBmp(20, 10, fewColours, false), 256, {0, 20, 10, 24, 4, 0, 0, 10, 0}},
      {"four colours, half clear", MakeTruecolourBmp(20, 10, halfClear, true), 256, {0, 20, 10, 32, 5, 0, 1, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelConvertOptions options = Defaults();
    options.maxColours = c.maxColours;
    const Converted converted = Convert(c.bmp, &options);
    ASSERT_EQ(converted.status, ZelOk);
    EXPECT_EQ(converted.report.width, c.expected.width);
    EXPECT_EQ(converted.report.height, c.expected.height);
    EXPECT_EQ(converted.report.bitsPerPixel, c.expected.bitsPerPixel);
    EXPECT_EQ(converted.report.colours, c.expected.colours);
    EXPECT_EQ(converted.report.reduced, c.expected.reduced);
    EXPECT_EQ(converted.report.transparent, c.expected.transparent);
    EXPECT_EQ(converted.report.rowsFound, c.expected.rowsFound);
    // The decoded GIF palette holds at least as many entries as the report's colour count.
    EXPECT_EQ(static_cast<int>(Decode(converted.gif).palette.size()) >= c.expected.colours, true);
  }

  // A report from an older caller is filled only as far as it goes.
  ZelConvertReport shortReport;
  // The fill pattern lets the test see which fields the library left untouched.
  std::memset(&shortReport, 0x5A, sizeof shortReport);
  // The size stops before bitsPerPixel, so only the fields before it may be written.
  shortReport.structSize = offsetof(ZelConvertReport, bitsPerPixel);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelConvertBmpEx(ClassicFile().data(), ClassicFile().size(), nullptr, &bytes, &size, &shortReport),
            ZelOk);
  ZelFreeGif(bytes);
  EXPECT_EQ(shortReport.width, 37);
  EXPECT_EQ(shortReport.height, 11);
  // Still the fill pattern: nothing past the declared size was written.
  EXPECT_EQ(shortReport.bitsPerPixel, 0x5A5A5A5A);
}

// Few colours come back exactly: every pixel's colour, and the clear ones transparent.
TEST(ChosenPalette, FewColoursComeBackExactly) {
  std::vector<RgbaPixel> pixels = PhotoLike(50, 20);
  for (size_t i = 0; i < pixels.size(); ++i) {
    RgbaPixel& p = pixels[i];
    // Red and green keep their top three bits and blue is fixed, giving at most 64 colours; every
    // seventh pixel is fully clear.
    p = {static_cast<uint8_t>(p.red & 0xE0), static_cast<uint8_t>(p.green & 0xE0), 0x42,
         static_cast<uint8_t>(i % 7 == 0 ? 0 : 255)};
  }
  const std::vector<uint8_t> bmp = MakeTruecolourBmp(50, 20, pixels, true);
  for (const int interlaced : {0, 1}) {
    ZelConvertOptions options = Defaults();
    options.gif.interlaced = interlaced;
    const Converted converted = Convert(bmp, &options);
    ASSERT_EQ(converted.status, ZelOk);
    // Few enough colours means no reduction took place.
    EXPECT_EQ(converted.report.reduced, 0);
    const DecodedGif gif = Decode(converted.gif);
    ASSERT_GE(gif.transparentIndex, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Decoded indices are compared in picture order for the interlaced GIF too, so any pass
      // reordering must be undone exactly.
      const int index = gif.indices[i];
      if (pixels[i].alpha == 0) {
        EXPECT_EQ(index, gif.transparentIndex) << i;
      } else {
        ASSERT_NE(index, gif.transparentIndex) << i;
        // Each opaque pixel's palette entry must be its colour exactly, not an approximation.
        EXPECT_EQ(gif.palette[static_cast<size_t>(index)], (Rgb{pixels[i].red, pixels[i].green, pixels[i].blue})) << i;
      }
    }
  }
}

// Error diffusion runs top to bottom: the interlaced GIF holds the same
// pixels as the plain one, with and without dithering.
TEST(ChosenPalette, InterlacedRowsAreThePlainOnesReordered) {
  const std::vector<uint8_t> bmp = MakeTruecolourBmp(61, 45, PhotoLike(61, 45), false);
  for (const int dither : {0, 1}) {
    ZelConvertOptions options = Defaults();
    options.dither = dither;
    // Forty colours forces a reduction, so the plain and interlaced outputs share a non-trivial
    // chosen palette.
    options.maxColours = 40;
    const DecodedGif plain = Decode(Convert(bmp, &options).gif);
    options.gif.interlaced = 1;
    const DecodedGif interlaced = Decode(Convert(bmp, &options).gif);
    EXPECT_TRUE(interlaced.interlaced);
    EXPECT_EQ(interlaced.palette, plain.palette);
    // Same palette and same indices means dithering did not depend on the order rows were written.
    EXPECT_EQ(interlaced.indices, plain.indices) << "dither " << dither;
    // The reduction never uses more than the 40 indices allowed.
    EXPECT_LE(std::set<uint8_t>(plain.indices.begin(), plain.indices.end()).size(), 40u);
  }
}

// A palette index means nothing in a palette the library chooses; in a
// file's own table it still works.
TEST(ChosenPalette, TransparentIndexNeedsTheFilesOwnPalette) {
  const std::vector<uint8_t> photo = MakeTruecolourBmp(20, 20, PhotoLike(20, 20), false);
  ZelConvertOptions options = Defaults();
  options.gif.transparency = 1;
  options.gif.transparentIndex = 3;
  // A true-colour picture has no table of its own, so a fixed transparent index is refused.
  EXPECT_EQ(Convert(photo, &options).status, ZelIndexWithoutPalette);
  const Converted classic = Convert(ClassicFile(), &options);
  ASSERT_EQ(classic.status, ZelOk);
  EXPECT_EQ(Decode(classic.gif).transparentIndex, 3);
  options.maxColours = 16;  // the file's 256 entries are more than allowed
  // Limiting a 256-entry table to 16 colours forces a chosen palette, so the index is refused here
  // as well.
  EXPECT_EQ(Convert(ClassicFile(), &options).status, ZelIndexWithoutPalette);
}

// The file functions write what the memory function gives, and fill the report.
TEST(ConvertOptions, FileFunctionsWriteTheSameBytes) {
  TempFolder folder;
  const std::vector<uint8_t> photo = MakeTruecolourBmp(30, 17, PhotoLike(30, 17), false);
  WriteFileBytes(folder / "photo.bmp", photo);
  ZelConvertOptions options = Defaults();
  options.maxColours = 100;
  const Converted expected = Convert(photo, &options);
  ZelConvertReport report{};
  report.structSize = sizeof report;
  // The memory-to-file call must write the same bytes and fill the report with the same colour
  // count.
  ASSERT_EQ(ZelConvertBmpToFileEx(photo.data(), photo.size(), (folder / "a.gif").c_str(), &options, &report), ZelOk);
  EXPECT_EQ(ReadFileBytes(folder / "a.gif"), expected.gif);
  EXPECT_EQ(report.colours, expected.report.colours);
  ASSERT_EQ(ZelConvertBmpFileEx((folder / "photo.bmp").c_str(), (folder / "b.gif").c_str(), &options, nullptr),
            ZelOk);
  EXPECT_EQ(ReadFileBytes(folder / "b.gif"), expected.gif);
  ZelConvertOptions bad = options;
  bad.maxColours = 0;
  EXPECT_EQ(ZelConvertBmpFileEx((folder / "photo.bmp").c_str(), (folder / "c.gif").c_str(), &bad, nullptr),
            ZelBadOptions);
  // A refused conversion leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "c.gif"));
}

// Rows made on a second thread give what one thread gives: the bytes, the
// status and the report, whatever stops the conversion and wherever.
TEST(ReentrantApi, RowsMadeOnASecondThreadGiveTheSameResults) {
  const std::vector<RgbaPixel> pixels = PhotoLike(420, 300);
  const std::vector<uint8_t> photo = MakeTruecolourBmp(420, 300, pixels, false);
  const std::vector<uint8_t> withAlpha = MakeTruecolourBmp(420, 300, pixels, true);
  // A third of the file ends in the middle of the pixel rows.
  const std::vector<uint8_t> cutShort(photo.begin(), photo.begin() + static_cast<ptrdiff_t>(photo.size() / 3));
  const std::vector<uint8_t> small = MakeTruecolourBmp(60, 40, PhotoLike(60, 40), false);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bmp;
    int maxColours, dither, interlaced;
  };
  const Case cases[] = {
      {"photo", &photo, 256, 1, 0},        {"photo, plain", &photo, 64, 0, 0},
      {"alpha", &withAlpha, 256, 1, 0},    {"cut short", &cutShort, 256, 1, 0},
      {"interlaced", &photo, 32, 1, 1},    {"small", &small, 256, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelConvertOptions one = Defaults();
    one.maxColours = c.maxColours;
    one.dither = c.dither;
    one.gif.interlaced = c.interlaced;
    ZelConvertOptions two = one;
    // Two threads must match one thread byte for byte.
    two.threads = 2;
    const Converted expected = Convert(*c.bmp, &one);
    ASSERT_EQ(expected.status, ZelOk);
    const Converted got = Convert(*c.bmp, &two);
    EXPECT_EQ(got.status, ZelOk);
    EXPECT_EQ(got.gif, expected.gif);
    // The whole report, byte by byte, must match too.
    EXPECT_EQ(std::memcmp(&got.report, &expected.report, sizeof got.report), 0);

    // A write function that refuses, early or late, and a progress function
    // that stops the rows: the same status, and no thread left behind.
    struct Refusing {
      size_t allowed, taken;
    };
    // Refusing at once, after 900 bytes, and halfway through the output.
    for (const size_t allowed : {size_t{0}, size_t{900}, expected.gif.size() / 2}) {
      Refusing refusing{allowed, 0};
      const ZelWriteFn write = [](void* context, const unsigned char*, size_t count) {
        auto& r = *static_cast<Refusing*>(context);
        r.taken += count;
        // The writer refuses once the running total passes the allowance.
        return r.taken > r.allowed ? 1 : 0;
      };
      EXPECT_EQ(ZelConvertBmpTo(c.bmp->data(), c.bmp->size(), &two, write, &refusing, nullptr), ZelWriteFailed)
          << allowed;
    }
    // A threshold of 0 stops at the first call; 1 and 40 stop once that many rows are reported
    // done.
    for (const unsigned stopAt : {0u, 1u, 40u}) {
      ZelConvertOptions stopping = two;
      unsigned stopRows = stopAt;
      stopping.progressContext = &stopRows;
      stopping.progress = [](void* context, unsigned rowsDone, unsigned) {
        return rowsDone >= *static_cast<unsigned*>(context) ? 1 : 0;
      };
      EXPECT_EQ(Convert(*c.bmp, &stopping).status, ZelCancelled) << stopAt;
    }
  }
  // Thread counts -1, 3 and 64 are refused, while 0, 1 and 2 are taken in this test.
  for (const int refused : {-1, 3, 64}) {
    ZelConvertOptions bad = Defaults();
    bad.threads = refused;
    EXPECT_EQ(Convert(photo, &bad).status, ZelBadOptions) << refused;
  }
  ZelConvertOptions none = Defaults();
  EXPECT_EQ(none.threads, 1);
  none.threads = 0;
  // Zero threads gives the same bytes as the defaults, whose thread count is 1.
  EXPECT_EQ(Convert(small, &none).gif, Convert(small, nullptr).gif);
}

}  // namespace
