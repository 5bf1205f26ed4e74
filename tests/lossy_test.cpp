// Lossy LZW (ZelConvertOptions.lossy, ZelAnimationOptions.lossy): the GIF
// decodes (giflib here, Pillow too), it is smaller, and every pixel lies
// within the level's budget of the lossless GIF's, the palette being the
// same; the transparent pixels stay exactly where they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "animation_decoder.h"
#include "colours/nearest_colour.h"
#include "test_support.h"
#include "writing/lossy_lzw_encoder.h"

namespace {

// PillowReads runs its script with this interpreter path rather than whichever python3 comes first
// on the search path.
constexpr char SystemPython[] = "/usr/bin/python3";  // Debian's Pillow lives there

// A photograph's kind of pixels: smooth gradients with fine noise, shifted
// by `shift` pixels (a camera pan), and a transparent hole when asked.
std::vector<uint8_t> PhotoPixels(int width, int height, int shift, bool hole) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int u = x + shift;
      // The product is taken in unsigned 32-bit arithmetic, so it wraps instead of overflowing;
      // its top four bits then vary from pixel to pixel.
      uint32_t noise = static_cast<uint32_t>(u * 7919 + y * 104729) * 2654435761u;
      noise >>= 28;  // 0..15
      rgba.push_back(static_cast<uint8_t>((u * 255) / (width + 64) + noise / 2));
      // Green climbs down the rows and repeats every 37 columns, so the picture has both gradients
      // and edges. For 160x120, green tops out at 198 + 36 + 3 = 237.
      rgba.push_back(static_cast<uint8_t>((y * 200) / height + (u % 37) + noise / 4));
      rgba.push_back(static_cast<uint8_t>(255 - (u + y) * 255 / (width + height + 64) + noise / 3));
      // The hole is the open rectangle between a third and a half of each side. For 160x120 that
      // is x 54..79 and y 41..59, which is 26 by 19 pixels. It uses x, not u, so it stays put
      // while the picture pans.
      const bool clear = hole && x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2;
      rgba.push_back(clear ? 0 : 255);
    }
  }
  return rgba;
}

std::vector<uint8_t> ConvertRgba(const std::vector<uint8_t>& rgba, int width, int height, int lossy,
                                 bool interlaced) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.lossy = lossy;
  options.gif.interlaced = interlaced ? 1 : 0;
  unsigned char* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(ZelConvertRgba(rgba.data(), width, height, static_cast<size_t>(width) * 4, &options, &bytes, &size,
                           nullptr),
            ZelOk);
  // The bytes are copied out before ZelFreeGif releases the library's buffer.
  std::vector<uint8_t> gif(bytes, bytes + size);
  ZelFreeGif(bytes);
  return gif;
}

std::vector<uint8_t> Animate(int width, int height, int frames, int lossy) {
  ZelAnimationOptions options;
  ZelInitAnimationOptions(&options);
  options.lossy = lossy;
  ZelAnimation* animation = nullptr;
  EXPECT_EQ(ZelStartAnimation(&options, &animation), ZelOk);
  for (int n = 0; n < frames; ++n) {
    // Frame n is panned by 3n pixels, so six frames shift by up to 15 pixels. The odd frames 1, 3
    // and 5 carry the hole, so transparency comes and goes across the animation.
    const std::vector<uint8_t> rgba = PhotoPixels(width, height, 3 * n, n % 2 == 1);
    EXPECT_EQ(ZelAddRgbaFrame(animation, rgba.data(), width, height, static_cast<size_t>(width) * 4, 4), ZelOk);
  }
  unsigned char* bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(ZelFinishAnimation(animation, &bytes, &size), ZelOk);
  std::vector<uint8_t> gif(bytes, bytes + size);
  ZelFreeGif(bytes);
  return gif;
}

// The first shown pixel of lossy beyond the budget of the lossless one's,
// or one transparent in only one of them: "frame n, pixel i", or "".
std::string FirstPixelBeyond(const DecodedAnimation& lossless, const DecodedAnimation& lossy, int level) {
  if (lossless.frames.size() != lossy.frames.size()) return "frame counts differ";
  // Alpha below 128 counts as transparent. The colour of a transparent pixel is never compared,
  // only whether both images agree that it is transparent.
  const uint64_t budget = 4 * LossyBudget(level);
  for (size_t n = 0; n < lossy.frames.size(); ++n) {
    const std::vector<uint8_t>& exact = lossless.frames[n].rgba;
    const std::vector<uint8_t>& near = lossy.frames[n].rgba;
    // The index steps over whole RGBA quads of the lossless frame and reads the lossy frame at the
    // same offsets, so both frames must be the same size. Byte offset 400 is reported as pixel
    // 100.
    for (size_t i = 0; i + 3 < exact.size(); i += 4) {
      const bool clear = exact[i + 3] < 128;
      if (clear != (near[i + 3] < 128) ||
          (!clear && EyeDistanceOf(near[i] - exact[i], near[i + 1] - exact[i + 1], near[i + 2] - exact[i + 2]) >
                         budget)) {
        return "frame " + std::to_string(n) + ", pixel " + std::to_string(i / 4);
      }
    }
  }
  return "";
}

// Whether Pillow reads every frame of the GIF.
bool PillowReads(const std::vector<uint8_t>& gif, size_t frames) {
  TempFolder folder;
  WriteFileBytes(folder / "lossy.gif", gif);
  const std::string script =
      "import sys; from PIL import Image, ImageSequence\n"
      "image = Image.open(sys.argv[1])\n"
      "count = sum(1 for frame in ImageSequence.Iterator(image) if frame.convert('RGBA').size == image.size)\n"
      "sys.exit(0 if count == int(sys.argv[2]) else 1)\n";
  const ProcessResult run =
      RunCommand({SystemPython, "-c", script, (folder / "lossy.gif").string(), std::to_string(frames)}, folder.path());
  return run.exitStatus == 0;
}

constexpr int W = 160;
constexpr int H = 120;

struct StillCase {
  int level;
  bool interlaced;
  bool hole;
};

TEST(Lossy, StillPhotoShrinksWithinTheBudget) {
  // Each entry is level, interlaced, hole. Together they cover low, middle and high levels, with
  // and without interlacing and transparency.
  const StillCase cases[] = {{20, false, false}, {80, false, true}, {80, true, false}, {200, true, true}};
  for (const StillCase& c : cases) {
    SCOPED_TRACE("lossy " + std::to_string(c.level) + (c.interlaced ? " interlaced" : "") + (c.hole ? " hole" : ""));
    const std::vector<uint8_t> rgba = PhotoPixels(W, H, 0, c.hole);
    // Level 0 is the lossless GIF that both the size and the pixel checks are measured against.
    const std::vector<uint8_t> exact = ConvertRgba(rgba, W, H, 0, c.interlaced);
    const std::vector<uint8_t> near = ConvertRgba(rgba, W, H, c.level, c.interlaced);
    const DecodedAnimation exactShown = DecodeAnimation(exact);
    const DecodedAnimation nearShown = DecodeAnimation(near);
    // A decode error ends the whole test, not just this case, because the later checks need the
    // decoded frames.
    ASSERT_EQ(nearShown.error, "");
    EXPECT_LT(near.size(), exact.size());
    EXPECT_EQ(FirstPixelBeyond(exactShown, nearShown, c.level), "");
    EXPECT_TRUE(PillowReads(near, 1));
  }
}

TEST(Lossy, StrongerIsSmaller) {
  const std::vector<uint8_t> rgba = PhotoPixels(W, H, 0, false);
  // Starting from the lossless size makes the sizes a strict chain: level 0 beats nothing, then 20
  // must be smaller than 0, 80 smaller than 20, and 200 smaller than 80.
  size_t previous = ConvertRgba(rgba, W, H, 0, false).size();
  for (const int level : {20, 80, 200}) {
    const size_t size = ConvertRgba(rgba, W, H, level, false).size();
    EXPECT_LT(size, previous) << "lossy " << level;
    previous = size;
  }
}

TEST(Lossy, PhotoPanAnimationShrinksWithinTheBudget) {
  constexpr int Frames = 6;
  const std::vector<uint8_t> exact = Animate(W, H, Frames, 0);
  const std::vector<uint8_t> near = Animate(W, H, Frames, 60);
  const DecodedAnimation exactShown = DecodeAnimation(exact);
  const DecodedAnimation nearShown = DecodeAnimation(near);
  ASSERT_EQ(nearShown.error, "");
  ASSERT_EQ(nearShown.frames.size(), size_t{Frames});
  // At least a tenth smaller, with integer arithmetic: a lossless size of 10000 bytes demands
  // fewer than 9000.
  EXPECT_LT(near.size(), exact.size() * 9 / 10);
  EXPECT_EQ(FirstPixelBeyond(exactShown, nearShown, 60), "");
  EXPECT_TRUE(PillowReads(near, Frames));
}

TEST(Lossy, LevelsOutsideTheScaleAreRefused) {
  const std::vector<uint8_t> rgba = PhotoPixels(8, 8, 0, false);
  // These are the two values just outside the accepted scale, one on each side.
  for (const int level : {-1, MaxLossyLevel + 1}) {
    ZelConvertOptions convert;
    ZelInitConvertOptions(&convert);
    // The initialiser's default is checked to be 0, the lossless level, before it is overwritten.
    EXPECT_EQ(convert.lossy, 0);
    convert.lossy = level;
    unsigned char* bytes = nullptr;
    size_t size = 0;
    // The stride of 32 is 8 pixels of 4 bytes. Both the still and the animation entry points must
    // refuse the level.
    EXPECT_EQ(ZelConvertRgba(rgba.data(), 8, 8, 32, &convert, &bytes, &size, nullptr), ZelBadOptions) << level;
    ZelAnimationOptions animate;
    ZelInitAnimationOptions(&animate);
    EXPECT_EQ(animate.lossy, 0);
    animate.lossy = level;
    ZelAnimation* animation = nullptr;
    EXPECT_EQ(ZelStartAnimation(&animate, &animation), ZelBadOptions) << level;
  }
}

}  // namespace
