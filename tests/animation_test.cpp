// Animated GIFs: frames in, every frame a decoder shows compared with its
// source. giflib decodes the blocks (and this file composites them by the
// GIF89a rules); Pillow and ImageMagick composite on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && !defined(ZELLIB_SANITIZED)
#include <malloc.h>
#endif

#include "bitmap_to_gif.h"
#include "memory/allocation.h"
#include "animation_decoder.h"
#include "test_support.h"

namespace {

constexpr char SystemPython[] = "/usr/bin/python3";  // Debian's Pillow lives there

// RGBA bytes, top row first.
struct SourceFrame {
  std::vector<uint8_t> rgba;
  int delay;
};

struct Series {
  int width;
  int height;
  std::vector<SourceFrame> frames;
};

uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
  return uint32_t{red} << 24 | uint32_t{green} << 16 | uint32_t{blue} << 8 | alpha;
}
constexpr uint32_t Clear = 0;

// A frame of one colour with rectangles painted on it.
struct Paint {
  int left, top, width, height;
  uint32_t colour;
};
SourceFrame MakeFrame(int width, int height, uint32_t background, const std::vector<Paint>& paints, int delay) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, background);
  for (const Paint& paint : paints) {
    for (int y = paint.top; y < paint.top + paint.height; ++y) {
      for (int x = paint.left; x < paint.left + paint.width; ++x) pixels[y * width + x] = paint.colour;
    }
  }
  SourceFrame frame{{}, delay};
  for (const uint32_t pixel : pixels) {
    for (int shift = 24; shift >= 0; shift -= 8) frame.rgba.push_back(static_cast<uint8_t>(pixel >> shift));
  }
  return frame;
}

// Whether a shown pixel is the source's: both under half opacity, or both
// opaque in the same colour.
bool SamePixel(const uint8_t* shown, const uint8_t* source) {
  const bool shownClear = shown[3] < 128;
  const bool sourceClear = source[3] < 128;
  if (shownClear || sourceClear) return shownClear == sourceClear;
  return std::memcmp(shown, source, 3) == 0;
}

// The first pixel where two frames differ, as "x,y", or "".
std::string FirstDifference(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width) {
  if (shown.size() != source.size()) return "sizes " + std::to_string(shown.size()) + " and " +
                                            std::to_string(source.size());
  for (size_t i = 0; i < shown.size() / 4; ++i) {
    if (!SamePixel(&shown[4 * i], &source[4 * i])) {
      return std::to_string(i % width) + "," + std::to_string(i / width);
    }
  }
  return "";
}

// The frames as decoders should show them: equal neighbours merged.
std::vector<SourceFrame> Merged(const Series& series) {
  std::vector<SourceFrame> merged;
  for (const SourceFrame& frame : series.frames) {
    // A GIF delay holds at most 65535 hundredths.
    if (!merged.empty() && FirstDifference(merged.back().rgba, frame.rgba, series.width).empty() &&
        merged.back().delay + frame.delay <= 65535) {
      merged.back().delay += frame.delay;
    } else {
      merged.push_back(frame);
    }
  }
  return merged;
}

ZelAnimationOptions Options(int plays = 0, int maxColours = 256, int interlaced = 0) {
  ZelAnimationOptions options;
  ZelInitAnimationOptions(&options);
  options.plays = plays;
  options.maxColours = maxColours;
  options.interlaced = interlaced;
  return options;
}

std::vector<uint8_t> EncodeSeries(const Series& series, const ZelAnimationOptions& options) {
  ZelAnimation* animation = nullptr;
  EXPECT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
  for (const SourceFrame& frame : series.frames) {
    EXPECT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), series.width, series.height,
                              static_cast<size_t>(series.width) * 4, frame.delay),
              ZelOk);
  }
  unsigned char* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(ZelFinishAnimation(animation, &bytes, &size), ZelOk);
  std::vector<uint8_t> gif(bytes, bytes + size);
  ZelFreeGif(bytes);
  return gif;
}

// ---- The series every check runs over ---------------------------------------

constexpr int W = 20;
constexpr int H = 14;
const uint32_t Blue = Pack(0, 0, 200);
const uint32_t Red = Pack(220, 0, 0);
const uint32_t Green = Pack(0, 180, 0);
const uint32_t Yellow = Pack(250, 250, 0);

struct SeriesCase {
  const char* name;
  Series series;
  std::vector<int> disposals;  // of each written frame
};

std::vector<SeriesCase> Cases() {
  std::vector<SeriesCase> cases;
  // An opaque square moving over an opaque background: each later frame is
  // the rectangle holding the square's old and new places.
  {
    Series s{W, H, {}};
    for (int step = 0; step < 4; ++step) s.frames.push_back(MakeFrame(W, H, Blue, {{2 + 3 * step, 3, 4, 4, Red}}, 10));
    cases.push_back({"moving square", s, {1, 1, 1, 1}});
  }
  // A sprite on a transparent screen: the pixels it leaves turn transparent,
  // which only clearing the frame before can show.
  {
    Series s{W, H, {}};
    for (int step = 0; step < 4; ++step) {
      s.frames.push_back(MakeFrame(W, H, Clear, {{1 + 4 * step, 2, 5, 5, Green}, {2 + 4 * step, 3, 2, 2, Yellow}}, 7));
    }
    cases.push_back({"sprite over transparency", s, {2, 2, 2, 1}});
  }
  // Equal frames in a row are one frame with their delays added.
  {
    Series s{W, H, {}};
    const SourceFrame a = MakeFrame(W, H, Blue, {{0, 0, 3, 3, Red}}, 10);
    const SourceFrame b = MakeFrame(W, H, Blue, {{5, 5, 3, 3, Red}}, 25);
    s.frames = {a, a, a, b, b, a};
    cases.push_back({"equal frames merged", s, {1, 1, 1}});
  }
  // Equal frames whose delays add up past what a GIF holds stay apart.
  {
    Series s{W, H, {}};
    const SourceFrame a = MakeFrame(W, H, Blue, {{0, 0, 3, 3, Red}}, 40000);
    s.frames = {a, a, a};
    cases.push_back({"equal frames past the longest delay", s, {1, 1, 1}});
  }
  // Everything vanishes, then a frame equal to the cleared screen (a frame of
  // one transparent pixel keeps its delay), then colours come back.
  {
    Series s{W, H, {}};
    s.frames = {MakeFrame(W, H, Red, {{4, 4, 2, 2, Green}}, 10), MakeFrame(W, H, Clear, {}, 20),
                MakeFrame(W, H, Clear, {{0, 0, 1, 1, Clear}}, 30), MakeFrame(W, H, Clear, {{8, 2, 3, 9, Blue}}, 40)};
    cases.push_back({"vanishing and returning", s, {2, 1, 1}});
  }
  // A later frame with colours the first lacked needs a table of its own.
  {
    Series s{W, H, {}};
    s.frames = {MakeFrame(W, H, Blue, {}, 10), MakeFrame(W, H, Blue, {{3, 3, 5, 5, Yellow}}, 10),
                MakeFrame(W, H, Blue, {{3, 3, 5, 5, Pack(1, 2, 3)}}, 10)};
    cases.push_back({"new colours", s, {1, 1, 1}});
  }
  // 256 colours a frame, all of them different in the next: exact still.
  {
    Series s{16, 16, {}};
    for (int f = 0; f < 3; ++f) {
      SourceFrame frame{{}, 5};
      for (int i = 0; i < 256; ++i) {
        const uint32_t pixel = Pack(static_cast<uint8_t>(i), static_cast<uint8_t>(f * 80), static_cast<uint8_t>(255 - i));
        for (int shift = 24; shift >= 0; shift -= 8) frame.rgba.push_back(static_cast<uint8_t>(pixel >> shift));
      }
      s.frames.push_back(frame);
    }
    cases.push_back({"256 colours a frame", s, {1, 1, 1}});
  }
  return cases;
}

// ---- Every frame shown as its source -------------------------------------

TEST(Animation, EveryShownFrameIsItsSourceInGiflib) {
  for (const int interlaced : {0, 1}) {
    for (const SeriesCase& c : Cases()) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
      const std::vector<uint8_t> gif = EncodeSeries(c.series, Options(0, 256, interlaced));
      const DecodedAnimation decoded = DecodeAnimation(gif);
      ASSERT_EQ(decoded.error, "");
      EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
      EXPECT_EQ(decoded.width, c.series.width);
      EXPECT_EQ(decoded.height, c.series.height);
      const std::vector<SourceFrame> expected = Merged(c.series);
      ASSERT_EQ(decoded.frames.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(FirstDifference(decoded.frames[i].rgba, expected[i].rgba, c.series.width), "");
        EXPECT_EQ(decoded.frames[i].delay, expected[i].delay);
        EXPECT_EQ(decoded.frames[i].disposal, c.disposals[i]);
        EXPECT_EQ(decoded.frames[i].interlaced, interlaced != 0);
      }
      // The first frame covers the screen.
      EXPECT_EQ(decoded.frames[0].width * decoded.frames[0].height, c.series.width * c.series.height);
    }
  }
}

TEST(Animation, FramesAreCutToWhatChangedAndReuseTheGlobalTable) {
  const std::vector<SeriesCase> cases = Cases();
  const DecodedAnimation square = DecodeAnimation(EncodeSeries(cases[0].series, Options()));
  ASSERT_EQ(square.error, "");
  // The square moves 3 pixels right: its old and new places, 7 x 4.
  for (size_t i = 1; i < square.frames.size(); ++i) {
    EXPECT_EQ(square.frames[i].left, static_cast<int>(2 + 3 * (i - 1)));
    EXPECT_EQ(square.frames[i].top, 3);
    EXPECT_EQ(square.frames[i].width, 7);
    EXPECT_EQ(square.frames[i].height, 4);
    EXPECT_FALSE(square.frames[i].localTable);
  }
  const DecodedAnimation fresh = DecodeAnimation(EncodeSeries(cases[5].series, Options()));
  ASSERT_EQ(fresh.error, "");
  EXPECT_TRUE(fresh.frames[1].localTable);
  EXPECT_EQ(fresh.frames[1].width, 5);
}

// The frames Pillow and ImageMagick show of a GIF, each reader's frames one after another; the name of a reader missing, or "".
std::string ShownByPillowAndImageMagick(const TempFolder& folder, const std::vector<uint8_t>& gif,
                                 std::vector<std::pair<std::string, std::vector<uint8_t>>>& shown) {
  const std::filesystem::path gifPath = folder / "animation.gif";
  WriteFileBytes(gifPath, gif);
  const std::filesystem::path pillowPath = folder / "pillow.rgba";
  const ProcessResult pillow = RunCommand(
      {SystemPython, std::string(TESTS_DIR) + "/animation_frames.py", gifPath.string(), pillowPath.string()},
      folder.path());
  const std::filesystem::path magickPath = folder / "magick.rgba";
  const ProcessResult magick =
      RunCommand({"convert", gifPath.string(), "-coalesce", "rgba:" + magickPath.string()}, folder.path());
  if (pillow.exitStatus != 0) return "Pillow";
  if (magick.exitStatus != 0) return "ImageMagick";
  shown = {{"Pillow", ReadFileBytes(pillowPath)}, {"ImageMagick", ReadFileBytes(magickPath)}};
  return "";
}

// Each reader shows the expected frames of width pixels a row.
void ExpectShown(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& shown,
                 const std::vector<SourceFrame>& expected, int width) {
  for (const auto& [reader, frames] : shown) {
    SCOPED_TRACE(reader);
    const size_t frameBytes = expected.front().rgba.size();
    ASSERT_EQ(frames.size(), frameBytes * expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::vector<uint8_t> frame(frames.begin() + i * frameBytes, frames.begin() + (i + 1) * frameBytes);
      EXPECT_EQ(FirstDifference(frame, expected[i].rgba, width), "") << "frame " << i;
    }
  }
}

// Pillow and ImageMagick composite the frames themselves.
TEST(Animation, PillowAndImageMagickShowEverySourceFrame) {
  TempFolder folder;
  for (const SeriesCase& c : Cases()) {
    for (const int interlaced : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
      std::vector<std::pair<std::string, std::vector<uint8_t>>> shown;
      const std::string missing =
          ShownByPillowAndImageMagick(folder, EncodeSeries(c.series, Options(0, 256, interlaced)), shown);
      if (!missing.empty()) return MissingChecker(missing);
      ExpectShown(shown, Merged(c.series), c.series.width);
    }
  }
}

// Animations on several threads at once give the bytes each gives alone.
TEST(Animation, AnimationsOnSeveralThreadsAreIndependent) {
  const std::vector<SeriesCase> cases = Cases();
  std::vector<std::vector<uint8_t>> alone;
  for (const SeriesCase& c : cases) alone.push_back(EncodeSeries(c.series, Options()));
  std::vector<std::vector<uint8_t>> together(cases.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i) {
    threads.emplace_back([&, i] { together[i] = EncodeSeries(cases[i].series, Options()); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(together, alone);
}

// ---- Blocks, settings and refusals ------------------------------------------

TEST(Animation, PlaysBecomeTheLoopBlocksRepeats) {
  const Series series = Cases()[0].series;
  struct Case {
    int plays;
    int loopCount;  // -1: no block
  };
  for (const Case c : {Case{0, 0}, Case{1, -1}, Case{2, 1}, Case{5, 4}, Case{65536, 65535}}) {
    SCOPED_TRACE(c.plays);
    const DecodedAnimation decoded = DecodeAnimation(EncodeSeries(series, Options(c.plays)));
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.loopCount, c.loopCount);
  }
  ZelAnimation* animation = nullptr;
  for (const ZelAnimationOptions bad : {Options(-1), Options(65537), Options(0, 1), Options(0, 257)}) {
    EXPECT_EQ(ZelStartAnimation(&bad, &animation), ZelBadOptions);
    EXPECT_EQ(animation, nullptr);
  }
}

TEST(Animation, OlderAndNewerOptionStructuresAreRead) {
  // A caller that knows only the size and plays: the other defaults.
  ZelAnimationOptions older = Options(3);
  older.structSize = offsetof(ZelAnimationOptions, plays) + sizeof(int);
  older.maxColours = 0;  // not read
  ZelAnimation* animation = nullptr;
  ASSERT_EQ(ZelStartAnimation(&older, &animation), ZelOk);
  ZelAbandonAnimation(animation);
  // A newer caller's settings past what the library knows must be zero.
  alignas(ZelAnimationOptions) unsigned char newer[sizeof(ZelAnimationOptions) + 8] = {};
  ZelAnimationOptions known = Options();
  known.structSize = sizeof newer;
  std::memcpy(newer, &known, sizeof known);
  auto* given = reinterpret_cast<ZelAnimationOptions*>(newer);
  ASSERT_EQ(ZelStartAnimation(given, &animation), ZelOk);
  ZelAbandonAnimation(animation);
  newer[sizeof known + 5] = 1;
  EXPECT_EQ(ZelStartAnimation(given, &animation), ZelBadOptions);
}

TEST(Animation, RefusedFramesAreLeftOutAndTheAnimationGoesOn) {
  const SourceFrame frame = MakeFrame(W, H, Blue, {{1, 1, 2, 2, Red}}, 10);
  const SourceFrame other = MakeFrame(W, H, Blue, {{6, 1, 2, 2, Red}}, 10);
  ZelAnimation* animation = nullptr;
  const ZelAnimationOptions options = Options();
  ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), W, H, W * 4, 10), ZelOk);
  EXPECT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), W, H, W * 4 - 1, 10), ZelTruncatedBitmap);
  EXPECT_EQ(ZelAddRgbaFrame(animation, nullptr, W, H, W * 4, 10), ZelUnsupportedBitmap);
  EXPECT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), 0, H, W * 4, 10), ZelUnsupportedBitmap);
  EXPECT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), 70000, 1, 70000 * 4, 10), ZelTooLargeForGif);
  EXPECT_EQ(ZelAddRgbaFrame(animation, other.rgba.data(), W, H, W * 4, -1), ZelBadOptions);
  EXPECT_EQ(ZelAddRgbaFrame(animation, other.rgba.data(), W, H, W * 4, 65536), ZelBadOptions);
  const std::vector<uint8_t> notBmp = {'B', 'X', 0, 0};
  EXPECT_EQ(ZelAddBmpFrame(animation, notBmp.data(), notBmp.size(), 10), ZelNotABitmap);
  ASSERT_EQ(ZelAddRgbaFrame(animation, other.rgba.data(), W, H, W * 4, 20), ZelOk);
  ASSERT_EQ(ZelFinishAnimation(animation, &bytes, &size), ZelOk);
  const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(bytes, bytes + size));
  ZelFreeGif(bytes);
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(FirstDifference(decoded.frames[1].rgba, other.rgba, W), "");
  EXPECT_EQ(decoded.frames[1].delay, 20);

  // No frame at all, and missing arguments.
  ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
  EXPECT_EQ(ZelFinishAnimation(animation, &bytes, &size), ZelNoFrames);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(ZelStartAnimation(&options, nullptr), ZelInvalidArgument);
  EXPECT_EQ(ZelAddRgbaFrame(nullptr, frame.rgba.data(), W, H, W * 4, 10), ZelInvalidArgument);
  EXPECT_EQ(ZelFinishAnimation(nullptr, &bytes, &size), ZelInvalidArgument);
  EXPECT_EQ(ZelStartAnimationTo(&options, nullptr, nullptr, &animation), ZelInvalidArgument);
  EXPECT_EQ(ZelStartAnimationFile(nullptr, &options, &animation), ZelInvalidArgument);
  EXPECT_STRNE(ZelStatusText(ZelFrameSizeMismatch), ZelStatusText(ZelNoFrames));
}

// ---- Frames of another size -------------------------------------------------

// The image's colours as RGBA, top row first.
std::vector<uint8_t> ImageRgba(const IndexedImage& image) {
  std::vector<uint8_t> rgba;
  for (const uint8_t index : image.indices) {
    const Rgb& colour = image.palette[index];
    rgba.insert(rgba.end(), {colour.red, colour.green, colour.blue, 255});
  }
  return rgba;
}

// A 24-bit BMP file of the image's colours: rows bottom first, padded to 32 bits.
std::vector<uint8_t> TrueColourBmp(const IndexedImage& image) {
  constexpr uint32_t HeadersSize = 14 + 40;
  const auto stride = static_cast<uint32_t>(RowStride(image.width, 24));
  const uint32_t rowsSize = stride * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> file = {'B', 'M'};
  PutUint32(file, HeadersSize + rowsSize);
  PutUint32(file, 0);
  PutUint32(file, HeadersSize);
  PutUint32(file, 40);
  PutUint32(file, static_cast<uint32_t>(image.width));
  PutUint32(file, static_cast<uint32_t>(image.height));
  PutUint16(file, 1);
  PutUint16(file, 24);
  for (const uint32_t field : {0u, rowsSize, 0u, 0u, 0u, 0u}) PutUint32(file, field);
  for (int y = image.height - 1; y >= 0; --y) {
    const size_t rowStart = file.size();
    for (int x = 0; x < image.width; ++x) {
      const Rgb& colour = image.palette[image.indices[static_cast<size_t>(y) * image.width + x]];
      file.insert(file.end(), {colour.blue, colour.green, colour.red});
    }
    file.resize(rowStart + stride, 0);
  }
  return file;
}

// What the screen of W x H shows once a frame of width x height is drawn
// over it: the frame's pixels from the top left, cut to the screen, and
// the screen as it was beyond them.
std::vector<uint8_t> Placed(std::vector<uint8_t> screen, const std::vector<uint8_t>& frame, int width, int height) {
  for (int y = 0; y < std::min(height, H); ++y) {
    const size_t from = static_cast<size_t>(y) * width * 4;
    std::copy_n(&frame[from], std::min(width, W) * 4, &screen[static_cast<size_t>(y) * W * 4]);
  }
  return screen;
}

// A frame of another size is placed at the top left of the first frame's
// screen, cut where it overflows, the picture before it showing where it
// falls short; RGBA frames, indexed BMPs (read as indices) and 24-bit BMPs
// (read as RGBA) alike, each shown so by giflib, Pillow and ImageMagick.
TEST(Animation, FramesOfAnotherSizeArePlacedAtTheTopLeft) {
  struct SizeCase {
    const char* name;
    int width, height;
  };
  const SizeCase sizes[] = {
      {"larger", W + 5, H + 3},         {"smaller", W - 8, H - 5}, {"wider but shorter", W + 6, H - 6},
      {"narrower but taller", W - 7, H + 4}, {"1 x 1", 1, 1},
  };
  enum class Kind { Rgba, IndexedBmp, TrueColourBmp };
  TempFolder folder;
  for (const SizeCase& size : sizes) {
    for (const Kind kind : {Kind::Rgba, Kind::IndexedBmp, Kind::TrueColourBmp}) {
      SCOPED_TRACE(std::string(size.name) + ", kind " + std::to_string(static_cast<int>(kind)));
      // The screen, two frames of the other size (the second over the
      // first), the screen's size again. Their top rows are of one colour.
      std::vector<IndexedImage> images = {RandomImage(W, H, 4, 11), RandomImage(size.width, size.height, 4, 12),
                                          RandomImage(size.width, size.height, 4, 13), RandomImage(W, H, 4, 14)};
      for (IndexedImage& image : images) std::fill_n(image.indices.begin(), image.width, uint8_t{3});
      ZelAnimation* animation = nullptr;
      const ZelAnimationOptions options = Options();
      ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
      Series expected{W, H, {}};
      std::vector<uint8_t> screen(static_cast<size_t>(W) * H * 4, 0);
      for (size_t i = 0; i < images.size(); ++i) {
        const IndexedImage& image = images[i];
        std::vector<uint8_t> rgba = ImageRgba(image);
        const int delay = static_cast<int>(10 + i);
        ZelStatus status = ZelOk;
        if (kind == Kind::Rgba) {
          if (i == 1) rgba[3] = 0;  // the top left pixel transparent: cleared, not left as it was
          status = ZelAddRgbaFrame(animation, rgba.data(), image.width, image.height,
                                   static_cast<size_t>(image.width) * 4, delay);
        } else {
          const std::vector<uint8_t> bmp = kind == Kind::IndexedBmp ? MakeBmpFile(image) : TrueColourBmp(image);
          status = ZelAddBmpFrame(animation, bmp.data(), bmp.size(), delay);
        }
        ASSERT_EQ(status, ZelOk) << "frame " << i;
        screen = Placed(screen, rgba, image.width, image.height);
        expected.frames.push_back({screen, delay});
      }
      unsigned char* bytes = nullptr;
      size_t gifSize = 0;
      ASSERT_EQ(ZelFinishAnimation(animation, &bytes, &gifSize), ZelOk);
      const std::vector<uint8_t> gif(bytes, bytes + gifSize);
      ZelFreeGif(bytes);

      const std::vector<SourceFrame> shownFrames = Merged(expected);
      const DecodedAnimation decoded = DecodeAnimation(gif);
      ASSERT_EQ(decoded.error, "");
      EXPECT_EQ(decoded.width, W);
      EXPECT_EQ(decoded.height, H);
      ASSERT_EQ(decoded.frames.size(), shownFrames.size());
      for (size_t i = 0; i < shownFrames.size(); ++i) {
        EXPECT_EQ(FirstDifference(decoded.frames[i].rgba, shownFrames[i].rgba, W), "") << "frame " << i;
        EXPECT_EQ(decoded.frames[i].delay, shownFrames[i].delay) << "frame " << i;
      }
      std::vector<std::pair<std::string, std::vector<uint8_t>>> shown;
      const std::string missing = ShownByPillowAndImageMagick(folder, gif, shown);
      if (!missing.empty()) return MissingChecker(missing);
      ExpectShown(shown, shownFrames, W);
    }
  }
}

// BMP files of any kind are frames, and their rows may have a stride.
TEST(Animation, BmpFramesAndRgbaFramesWithAStrideMatchTheirPixels) {
  const IndexedImage first = RandomImage(W, H, 4, 7);
  const IndexedImage second = [&] {
    IndexedImage changed = first;
    for (int x = 3; x < 9; ++x) changed.indices[5 * W + x] = static_cast<uint8_t>(x);
    return changed;
  }();
  ZelAnimation* animation = nullptr;
  const ZelAnimationOptions options = Options();
  ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
  for (const IndexedImage* image : {&first, &second}) {
    const std::vector<uint8_t> bmp = MakeBmpFile(*image, {124, 0, 0, true, 0});
    ASSERT_EQ(ZelAddBmpFrame(animation, bmp.data(), bmp.size(), 4), ZelOk);
  }
  // The first picture again, its rows 100 bytes apart.
  std::vector<uint8_t> strided(100 * H, 0xEE);
  std::vector<uint8_t> expected;
  for (const IndexedImage* image : {&first, &second}) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < W * H; ++i) {
      const Rgb& colour = image->palette[image->indices[i]];
      rgba.insert(rgba.end(), {colour.red, colour.green, colour.blue, 255});
    }
    if (image == &first) {
      for (int y = 0; y < H; ++y) std::copy_n(&rgba[y * W * 4], W * 4, &strided[y * 100]);
    }
    expected.insert(expected.end(), rgba.begin(), rgba.end());
  }
  ASSERT_EQ(ZelAddRgbaFrame(animation, strided.data(), W, H, 100, 4), ZelOk);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelFinishAnimation(animation, &bytes, &size), ZelOk);
  const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(bytes, bytes + size));
  ZelFreeGif(bytes);
  ASSERT_EQ(decoded.frames.size(), 3u);
  const size_t frameBytes = W * H * 4;
  for (size_t i = 0; i < 3; ++i) {
    const size_t source = i == 1 ? 1 : 0;
    const std::vector<uint8_t> want(expected.begin() + source * frameBytes,
                                    expected.begin() + (source + 1) * frameBytes);
    EXPECT_EQ(FirstDifference(decoded.frames[i].rgba, want, W), "") << "frame " << i;
  }
  // The second frame's rectangle is the changed run of row 5.
  EXPECT_EQ(decoded.frames[1].top, 5);
  EXPECT_EQ(decoded.frames[1].height, 1);
}

// ---- Colours reduced ---------------------------------------------------------

// A frame of more colours than the palette holds: what did not change keeps
// the colours it showed, and only the changed rectangle is written again.
TEST(Animation, ReducedFramesLeaveStillPixelsAlone) {
  constexpr int Side = 48;
  Series series{Side, Side, {}};
  SourceFrame photo{{}, 10};
  for (int y = 0; y < Side; ++y) {
    for (int x = 0; x < Side; ++x) {
      photo.rgba.insert(photo.rgba.end(), {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 5),
                                           static_cast<uint8_t>((x * y) & 0xFF), 255});
    }
  }
  series.frames.push_back(photo);
  SourceFrame changed = photo;
  for (int y = 20; y < 30; ++y) {
    for (int x = 10; x < 16; ++x) std::fill_n(&changed.rgba[(y * Side + x) * 4], 3, 0x40);
  }
  series.frames.push_back(changed);
  const DecodedAnimation decoded = DecodeAnimation(EncodeSeries(series, Options(0, 16)));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(decoded.frames[1].left, 10);
  EXPECT_EQ(decoded.frames[1].top, 20);
  EXPECT_EQ(decoded.frames[1].width, 6);
  EXPECT_EQ(decoded.frames[1].height, 10);
  for (int y = 0; y < Side; ++y) {
    for (int x = 0; x < Side; ++x) {
      if (x >= 10 && x < 16 && y >= 20 && y < 30) continue;
      const size_t at = (y * Side + x) * 4;
      ASSERT_EQ(std::memcmp(&decoded.frames[0].rgba[at], &decoded.frames[1].rgba[at], 4), 0) << x << "," << y;
    }
  }
  // The changed pixels are the one colour they became.
  EXPECT_EQ(decoded.frames[1].rgba[(25 * Side + 12) * 4], 0x40);
}

// ---- Outputs -------------------------------------------------------------------

struct RefusingWriter {
  explicit RefusingWriter(size_t limitBytes) : limit(limitBytes) {}
  size_t limit;     // bytes taken before refusing
  size_t taken = 0;
  int callsAfterRefusal = 0;
  bool refused = false;
  std::vector<uint8_t> bytes;
};

int ZELLIB_CALL WriteUpTo(void* context, const unsigned char* bytes, size_t count) {
  auto& writer = *static_cast<RefusingWriter*>(context);
  if (writer.refused) ++writer.callsAfterRefusal;
  if (writer.taken + count > writer.limit) {
    writer.refused = true;
    return 1;
  }
  writer.taken += count;
  writer.bytes.insert(writer.bytes.end(), bytes, bytes + count);
  return 0;
}

// Noise frames, large enough that each frame's data passes through the
// write function on its own.
Series NoiseSeries(int frames) {
  Series series{400, 400, {}};
  uint32_t state = 12345;
  for (int f = 0; f < frames; ++f) {
    SourceFrame frame{std::vector<uint8_t>(400 * 400 * 4), 3};
    for (size_t i = 0; i < frame.rgba.size(); i += 4) {
      state = state * 1103515245 + 12345;
      const uint8_t level = static_cast<uint8_t>((state >> 16) & 0xF0);
      frame.rgba[i] = level;
      frame.rgba[i + 1] = static_cast<uint8_t>(level ^ 0x30);
      frame.rgba[i + 2] = 0;
      frame.rgba[i + 3] = 255;
    }
    series.frames.push_back(frame);
  }
  return series;
}

TEST(Animation, AWriteFunctionGetsTheGifAsItIsMadeAndAFailureEndsIt) {
  const Series series = NoiseSeries(4);
  const ZelAnimationOptions options = Options();
  const std::vector<uint8_t> whole = EncodeSeries(series, options);
  // The same bytes through the write function, the first of them before the end.
  RefusingWriter all{SIZE_MAX};
  ZelAnimation* animation = nullptr;
  ASSERT_EQ(ZelStartAnimationTo(&options, WriteUpTo, &all, &animation), ZelOk);
  for (size_t i = 0; i < series.frames.size(); ++i) {
    ASSERT_EQ(ZelAddRgbaFrame(animation, series.frames[i].rgba.data(), 400, 400, 1600, 3), ZelOk);
    if (i == 2) {
      EXPECT_GT(all.taken, 0u);
    }
  }
  EXPECT_EQ(ZelFinishAnimation(animation, nullptr, nullptr), ZelOk);
  EXPECT_EQ(all.bytes, whole);

  // Refused in the middle: the frame being written fails, and so does
  // everything after it, with no further call.
  RefusingWriter refusing{whole.size() / 2};
  ASSERT_EQ(ZelStartAnimationTo(&options, WriteUpTo, &refusing, &animation), ZelOk);
  std::vector<ZelStatus> statuses;
  for (const SourceFrame& frame : series.frames) {
    statuses.push_back(ZelAddRgbaFrame(animation, frame.rgba.data(), 400, 400, 1600, 3));
  }
  EXPECT_EQ(ZelFinishAnimation(animation, nullptr, nullptr), ZelWriteFailed);
  EXPECT_TRUE(refusing.refused);
  EXPECT_EQ(refusing.callsAfterRefusal, 0);
  EXPECT_EQ(statuses.front(), ZelOk);
  EXPECT_EQ(statuses.back(), ZelWriteFailed);
}

TEST(Animation, AFileIsReplacedOnlyWhenTheAnimationIsFinished) {
  TempFolder folder;
  const std::filesystem::path path = folder / "out.gif";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const Series series = Cases()[1].series;
  const ZelAnimationOptions options = Options();
  for (const bool finish : {false, true}) {
    WriteFileBytes(path, old);
    ZelAnimation* animation = nullptr;
    ASSERT_EQ(ZelStartAnimationFile(path.string().c_str(), &options, &animation), ZelOk);
    for (const SourceFrame& frame : series.frames) {
      ASSERT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), W, H, W * 4, frame.delay), ZelOk);
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    if (finish) {
      ASSERT_EQ(ZelFinishAnimation(animation, nullptr, nullptr), ZelOk);
      EXPECT_EQ(ReadFileBytes(path), EncodeSeries(series, options));
    } else {
      ZelAbandonAnimation(animation);
      EXPECT_EQ(ReadFileBytes(path), old);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  }
  ZelAnimation* animation = nullptr;
  EXPECT_EQ(ZelStartAnimationFile((folder / "missing" / "x.gif").string().c_str(), &options, &animation),
            ZelCannotOpenOutput);
  EXPECT_EQ(animation, nullptr);
}

int allocations = 0;
int refusedAllocation = 0;  // 0: none
bool CountAllocation(size_t) { return ++allocations != refusedAllocation; }

// The series and settings that reach every allocation: frames cleared,
// frames of more colours than the palette, and the global table's refusal.
ZelStatus AnimateWithRefusal(int refuseAt, RefusingWriter& writer) {
  allocations = 0;
  refusedAllocation = refuseAt;
  SetAllocationGate(CountAllocation);
  Series series = Cases()[1].series;
  const Series many = Cases()[6].series;
  ZelAnimationOptions options = Options(0, 64);
  ZelAnimation* animation = nullptr;
  ZelStatus status = ZelStartAnimationTo(&options, WriteUpTo, &writer, &animation);
  for (size_t i = 0; i < series.frames.size() && status == ZelOk; ++i) {
    status = ZelAddRgbaFrame(animation, series.frames[i].rgba.data(), W, H, W * 4, 5);
  }
  ZelAnimation* second = nullptr;
  if (status == ZelOk) {
    status = ZelFinishAnimation(animation, nullptr, nullptr);
  } else {
    ZelAbandonAnimation(animation);
  }
  if (status == ZelOk) status = ZelStartAnimationTo(&options, WriteUpTo, &writer, &second);
  for (size_t i = 0; i < many.frames.size() && status == ZelOk; ++i) {
    status = ZelAddRgbaFrame(second, many.frames[i].rgba.data(), 16, 16, 64, 5);
  }
  if (status == ZelOk) {
    status = ZelFinishAnimation(second, nullptr, nullptr);
  } else {
    ZelAbandonAnimation(second);
  }
  SetAllocationGate(nullptr);
  return status;
}

// Each allocation refused in turn: the animation ends with ZelOutOfMemory,
// or (for one that only saves time) gives the same bytes.
TEST(Animation, ARefusedAllocationEndsItWithOutOfMemory) {
  RefusingWriter whole{SIZE_MAX};
  ASSERT_EQ(AnimateWithRefusal(0, whole), ZelOk);
  const int count = allocations;
  ASSERT_GE(count, 10);
  for (int refuseAt = 1; refuseAt <= count; ++refuseAt) {
    SCOPED_TRACE(refuseAt);
    RefusingWriter cut{SIZE_MAX};
    const ZelStatus status = AnimateWithRefusal(refuseAt, cut);
    if (status == ZelOk) {
      EXPECT_EQ(cut.bytes, whole.bytes);
    } else {
      EXPECT_EQ(status, ZelOutOfMemory);
    }
  }
}

#if defined(__GLIBC__) && !defined(ZELLIB_SANITIZED)
// The memory an animation holds is that of its canvases, however many frames
// it has taken.
TEST(Animation, MemoryDoesNotGrowWithFrames) {
  constexpr int Side = 64;
  RefusingWriter sink{SIZE_MAX};
  const ZelAnimationOptions options = Options();
  ZelAnimation* animation = nullptr;
  ASSERT_EQ(ZelStartAnimationTo(&options, WriteUpTo, &sink, &animation), ZelOk);
  size_t heldAfterTen = 0;
  for (int f = 0; f < 1000; ++f) {
    const SourceFrame frame = MakeFrame(Side, Side, Blue, {{f % 60, (f / 60) % 60, 4, 4, Pack(f & 0xFF, 9, 9)}}, 2);
    ASSERT_EQ(ZelAddRgbaFrame(animation, frame.rgba.data(), Side, Side, Side * 4, 2), ZelOk);
    sink.bytes.clear();
    sink.bytes.shrink_to_fit();
    if (f == 9) heldAfterTen = mallinfo2().uordblks;
  }
  const size_t heldAfterThousand = mallinfo2().uordblks;
  EXPECT_LT(heldAfterThousand, heldAfterTen + 4096);
  EXPECT_EQ(ZelFinishAnimation(animation, nullptr, nullptr), ZelOk);
}
#endif

// ---- What a frame costs -------------------------------------------------------

// Pixels an RLE8 file draws: count pixels of index from (x, y), y from the
// top. Index Vanish is a transparent pixel, in RGBA frames only.
struct Drawn {
  int x, y, count;
  uint8_t index;
};
constexpr uint8_t Vanish = 0xFF;
const Rgb RlePalette[] = {{0x10, 0x20, 0x30}, {0xF0, 0x00, 0x00}, {0x00, 0xF0, 0x00}, {0x00, 0x00, 0xF0}};

// An RLE8 file of width x height that draws only these runs (each inside
// one row, the rows given from the bottom up): the rest is entry 0.
std::vector<uint8_t> RleFile(int width, int height, std::vector<Drawn> runs) {
  // In the file's order: rows from the bottom, left to right.
  std::sort(runs.begin(), runs.end(), [](const Drawn& a, const Drawn& b) {
    return a.y != b.y ? a.y > b.y : a.x < b.x;
  });
  std::vector<uint8_t> codes;
  int row = 0, column = 0;  // as the file counts: row 0 at the bottom
  for (const Drawn& run : runs) {
    const int fileRow = height - 1 - run.y;
    if (fileRow > row) column = 0;
    for (; row < fileRow; ++row) codes.insert(codes.end(), {0, 0});  // end of line
    for (int skip = run.x - column; skip > 0; skip -= std::min(skip, 255)) {
      codes.insert(codes.end(), {0, 2, static_cast<uint8_t>(std::min(skip, 255)), 0});
    }
    for (int left = run.count; left > 0; left -= std::min(left, 255)) {
      codes.insert(codes.end(), {static_cast<uint8_t>(std::min(left, 255)), run.index});
    }
    column = run.x + run.count;
  }
  codes.insert(codes.end(), {0, 1});  // end of bitmap
  std::vector<uint8_t> file = {'B', 'M'};
  const uint32_t tableEntries = 256;
  const uint32_t pixelsAt = 14 + 40 + 4 * tableEntries;
  PutUint32(file, pixelsAt + static_cast<uint32_t>(codes.size()));
  PutUint32(file, 0);
  PutUint32(file, pixelsAt);
  for (const uint32_t field : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    PutUint32(file, field);
  }
  PutUint16(file, 1);
  PutUint16(file, 8);
  for (const uint32_t field : {1u, static_cast<uint32_t>(codes.size()), 2835u, 2835u, tableEntries, 0u}) {
    PutUint32(file, field);
  }
  for (uint32_t entry = 0; entry < tableEntries; ++entry) {
    const Rgb colour = entry < std::size(RlePalette) ? RlePalette[entry] : Rgb{0, 0, 0};
    file.insert(file.end(), {colour.blue, colour.green, colour.red, 0});
  }
  file.insert(file.end(), codes.begin(), codes.end());
  return file;
}

// The RGBA pixels of such a file.
std::vector<uint8_t> RlePixels(int width, int height, const std::vector<Drawn>& runs) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int i = 0; i < width * height; ++i) {
    rgba.insert(rgba.end(), {RlePalette[0].red, RlePalette[0].green, RlePalette[0].blue, 255});
  }
  for (const Drawn& run : runs) {
    for (int x = run.x; x < run.x + run.count; ++x) {
      uint8_t* pixel = &rgba[(static_cast<size_t>(run.y) * width + x) * 4];
      if (run.index == Vanish) {
        std::fill_n(pixel, 4, 0);
        continue;
      }
      const Rgb& colour = RlePalette[run.index];
      pixel[0] = colour.red;
      pixel[1] = colour.green;
      pixel[2] = colour.blue;
    }
  }
  return rgba;
}

// What passes the allocation gate while it is set: every allocation's size
// is added up, and one above the limit is refused.
size_t askedBytes = 0;
constexpr size_t AskedLimit = size_t{8} << 20;
bool AddUpAllocation(size_t bytes) {
  askedBytes += bytes;
  return bytes <= AskedLimit;
}

struct CostCase {
  const char* name;
  int width, height;
  std::vector<std::vector<Drawn>> frames;  // as RLE8 files, or as RGBA pixels when rgba
  bool rgba;
  size_t shownFrames;
};

// A frame claiming many pixels and drawing few costs the rows it draws: all
// the memory the animation asks for, frames and GIF alike, stays within a few
// megabytes where its canvases alone would take 13 bytes a pixel (over 30 MB
// here, in blocks above the limit); and every frame shows what it should.
TEST(Animation, AFrameCostsWhatItDrawsNotWhatItClaims) {
  const CostCase cases[] = {
      {"nothing drawn", 2400, 1200, {{}, {}}, false, 1},
      {"a few runs", 2000, 1500,
       {{{10, 0, 300, 1}, {1900, 1499, 100, 2}},
        {{10, 0, 300, 1}, {1000, 1200, 3, 3}, {1900, 1499, 100, 2}},
        {{12, 0, 300, 1}, {1900, 1499, 100, 2}}},
       false, 3},
      {"RGBA, flat with a line", 2000, 1200, {{{0, 600, 2000, 1}}, {{0, 601, 2000, 2}}}, true, 2},
  };
  for (const CostCase& test : cases) {
    SCOPED_TRACE(test.name);
    const ZelAnimationOptions options = Options();
    ZelAnimation* animation = nullptr;
    ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
    std::vector<std::vector<uint8_t>> expected;
    askedBytes = 0;
    SetAllocationGate(AddUpAllocation);
    ZelStatus status = ZelOk;
    for (const std::vector<Drawn>& runs : test.frames) {
      expected.push_back(RlePixels(test.width, test.height, runs));
      if (test.rgba) {
        status = ZelAddRgbaFrame(animation, expected.back().data(), test.width, test.height,
                                 static_cast<size_t>(test.width) * 4, 5);
      } else {
        const std::vector<uint8_t> bmp = RleFile(test.width, test.height, runs);
        status = ZelAddBmpFrame(animation, bmp.data(), bmp.size(), 5);
      }
      if (status != ZelOk) break;
    }
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (status == ZelOk) {
      status = ZelFinishAnimation(animation, &bytes, &size);
    } else {
      ZelAbandonAnimation(animation);
    }
    SetAllocationGate(nullptr);
    ASSERT_EQ(status, ZelOk);
    EXPECT_LE(askedBytes, AskedLimit);
    const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(bytes, bytes + size));
    ZelFreeGif(bytes);
    ASSERT_EQ(decoded.frames.size(), test.shownFrames);
    for (size_t i = 0; i < decoded.frames.size(); ++i) {
      EXPECT_EQ(FirstDifference(decoded.frames[i].rgba, expected[i], test.width), "") << "frame " << i;
    }
  }
}

ZelAnimationOptions LimitedOptions(size_t maxFramePixels) {
  ZelAnimationOptions options = Options();
  options.maxFramePixels = maxFramePixels;
  return options;
}

struct LimitCase {
  const char* name;
  size_t maxFramePixels;
  bool rgba;                               // else RLE8 files
  std::vector<std::vector<Drawn>> frames;  // of 100 x 50
  std::vector<ZelStatus> added;            // each frame's status
  ZelStatus finished;
};

// A run on every row from row first on, x apart from the one before.
std::vector<Drawn> Staircase(int first, int rows) {
  std::vector<Drawn> runs;
  for (int y = first; y < first + rows; ++y) runs.push_back({y, y, 1, 1});
  return runs;
}

// The pixels a frame needs kept one by one (rows not all alike) are limited:
// a frame past the limit is refused and the animation goes on; rows that the
// screen needs kept past it once a frame is drawn end the animation.
TEST(Animation, PixelsKeptOneByOneAreLimited) {
  constexpr int Width = 100;
  constexpr int Height = 50;
  const LimitCase cases[] = {
      {"within the limit", 10 * Width, false, {Staircase(0, 10), {}}, {ZelOk, ZelOk}, ZelOk},
      {"a row past it", 10 * Width - 1, false, {Staircase(0, 10), Staircase(0, 9)}, {ZelFrameTooLarge, ZelOk},
       ZelOk},
      {"RGBA, a row past it", 10 * Width - 1, true, {Staircase(5, 10), {}}, {ZelFrameTooLarge, ZelOk}, ZelOk},
      {"rows of one colour count none", 1, false, {{{0, 3, Width, 2}}, {}}, {ZelOk, ZelOk}, ZelOk},
      // The screen cleared where two pixels vanish keeps every row between
      // them one by one.
      {"the screen past it", 4 * Width, true, {{}, {{5, 10, 1, 2}}, {{5, 0, 1, Vanish}, {5, 49, 1, Vanish}}},
       {ZelOk, ZelOk, ZelFrameTooLarge}, ZelFrameTooLarge},
  };
  for (const LimitCase& test : cases) {
    SCOPED_TRACE(test.name);
    const ZelAnimationOptions options = LimitedOptions(test.maxFramePixels);
    ZelAnimation* animation = nullptr;
    ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
    for (size_t i = 0; i < test.frames.size(); ++i) {
      const std::vector<uint8_t> frame =
          test.rgba ? RlePixels(Width, Height, test.frames[i]) : RleFile(Width, Height, test.frames[i]);
      const ZelStatus status = test.rgba ? ZelAddRgbaFrame(animation, frame.data(), Width, Height, Width * 4, 5)
                                         : ZelAddBmpFrame(animation, frame.data(), frame.size(), 5);
      EXPECT_EQ(status, test.added[i]) << "frame " << i;
    }
    unsigned char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(ZelFinishAnimation(animation, &bytes, &size), test.finished);
    if (test.finished != ZelOk) continue;
    const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(bytes, bytes + size));
    ZelFreeGif(bytes);
    ASSERT_FALSE(decoded.frames.empty());
    const std::vector<uint8_t> last = RlePixels(Width, Height, test.frames.back());
    EXPECT_EQ(FirstDifference(decoded.frames.back().rgba, last, Width), "");
  }
  ZelAnimation* animation = nullptr;
  const ZelAnimationOptions none = LimitedOptions(0);
  EXPECT_EQ(ZelStartAnimation(&none, &animation), ZelBadOptions);
  ZelAnimationOptions defaults;
  ZelInitAnimationOptions(&defaults);
  EXPECT_EQ(defaults.maxFramePixels, size_t{8192} * 8192);
}

// What a frame holds beyond the screen is neither kept nor counted; what it
// leaves of the frame before is.
TEST(Animation, PixelsBeyondTheScreenAreNotCounted) {
  const ZelAnimationOptions options = LimitedOptions(4 * W);  // four of the screen's rows
  ZelAnimation* animation = nullptr;
  ASSERT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
  const SourceFrame screen = MakeFrame(W, H, Blue, {}, 5);
  // Rows of a red pixel each: every one kept pixel by pixel.
  const SourceFrame wide = MakeFrame(3 * W, 4, Blue, {{0, 0, 1, 4, Red}}, 5);
  // Its pixel on each of five rows beside the frame before's: five rows to keep.
  const SourceFrame column = MakeFrame(1, 5, Yellow, {}, 5);
  ASSERT_EQ(ZelAddRgbaFrame(animation, screen.rgba.data(), W, H, W * 4, 5), ZelOk);
  EXPECT_EQ(ZelAddRgbaFrame(animation, wide.rgba.data(), 3 * W, 4, 3 * W * 4, 5), ZelOk);
  EXPECT_EQ(ZelAddRgbaFrame(animation, column.rgba.data(), 1, 5, 4, 5), ZelFrameTooLarge);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelFinishAnimation(animation, &bytes, &size), ZelOk);
  const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(bytes, bytes + size));
  ZelFreeGif(bytes);
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(FirstDifference(decoded.frames[1].rgba, MakeFrame(W, H, Blue, {{0, 0, 1, 4, Red}}, 5).rgba, W), "");
}

// ---- Still pictures from RGBA pixels ---------------------------------------------

TEST(ConvertRgba, FewColoursComeBackExactlyWithTransparency) {
  SourceFrame frame = MakeFrame(W, H, Clear, {{0, 0, 10, 14, Red}, {12, 2, 3, 3, Pack(9, 99, 199, 200)}}, 0);
  ZelConvertReport report{};
  report.structSize = sizeof report;
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(ZelConvertRgba(frame.rgba.data(), W, H, W * 4, nullptr, &bytes, &size, &report), ZelOk);
  const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(bytes, bytes + size));
  EXPECT_EQ(std::string(bytes, bytes + 6), "GIF87a");
  ZelFreeGif(bytes);
  ASSERT_EQ(decoded.frames.size(), 1u);
  EXPECT_EQ(FirstDifference(decoded.frames[0].rgba, frame.rgba, W), "");
  EXPECT_EQ(report.colours, 3);
  EXPECT_EQ(report.transparent, 1);
  EXPECT_EQ(report.reduced, 0);

  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif.transparency = 1;
  EXPECT_EQ(ZelConvertRgba(frame.rgba.data(), W, H, W * 4, &options, &bytes, &size, nullptr),
            ZelIndexWithoutPalette);
  EXPECT_EQ(ZelConvertRgba(frame.rgba.data(), W, H, W * 4 - 4, nullptr, &bytes, &size, nullptr),
            ZelTruncatedBitmap);
  EXPECT_EQ(ZelConvertRgba(nullptr, W, H, W * 4, nullptr, &bytes, &size, nullptr), ZelUnsupportedBitmap);
  EXPECT_EQ(ZelConvertRgba(frame.rgba.data(), W, H, W * 4, nullptr, nullptr, &size, nullptr), ZelInvalidArgument);
}

}  // namespace
