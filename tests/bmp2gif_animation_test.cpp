// bmp2gif --animate as a real process: its frames, delays and loop block read
// back by giflib, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "animation_decoder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Frames {
  IndexedImage a, b, c, narrow;
};

Frames MakeFrames() {
  Frames frames;
  frames.a = RandomImage(12, 8, 4, 91);
  frames.b = frames.a;
  for (int x = 2; x < 6; ++x) frames.b.indices[3 * 12 + x] ^= 1;
  frames.c = frames.b;
  for (int y = 0; y < 8; ++y) frames.c.indices[y * 12 + 10] ^= 2;
  frames.narrow = RandomImage(11, 8, 4, 92);
  return frames;
}

std::vector<uint8_t> Rgba(const IndexedImage& image) {
  std::vector<uint8_t> rgba;
  for (const uint8_t index : image.indices) {
    const Rgb& colour = image.palette[index];
    rgba.insert(rgba.end(), {colour.red, colour.green, colour.blue, 255});
  }
  return rgba;
}

struct AnimateCase {
  const char* name;
  std::vector<std::string> arguments;  // the frames a.bmp, b.bmp, c.bmp follow
  int exitStatus;
  std::vector<int> delays;             // of the frames written, when the GIF is
  int loopCount;                       // -1: no loop block
};

const AnimateCase AnimateCases[] = {
    {"default delay, forever", {}, 0, {10, 10, 10}, 0},
    {"milliseconds", {"--delay", "40ms"}, 0, {4, 4, 4}, 0},
    {"hundredths", {"--delay=7cs"}, 0, {7, 7, 7}, 0},
    {"bare number", {"--delay", "7"}, 0, {7, 7, 7}, 0},
    {"rate: delays add up to the time", {"--fps", "30"}, 0, {3, 4, 3}, 0},
    {"the last of delay and rate counts", {"--fps", "30", "--delay", "5cs"}, 0, {5, 5, 5}, 0},
    {"shortened names", {"--d", "40ms", "--lo", "3"}, 0, {4, 4, 4}, 2},
    {"shortened rate", {"--f", "30"}, 0, {3, 4, 3}, 0},
    {"--l: --legacy-palette or --loop", {"--l", "3"}, 2, {}, 0},
    {"played once: no loop block", {"--loop", "1"}, 0, {10, 10, 10}, -1},
    {"played three times", {"--loop", "3"}, 0, {10, 10, 10}, 2},
    {"with colours, no dither, interlaced", {"--colors", "16", "--no-dither", "--interlace"}, 0, {10, 10, 10}, 0},
    {"milliseconds between hundredths: the rounding carried", {"--delay", "45ms"}, 0, {5, 4, 5}, 0},
    {"milliseconds just over a hundredth", {"--delay", "16ms"}, 0, {2, 1, 2}, 0},
    {"seconds", {"--delay", "4s"}, 0, {400, 400, 400}, 0},
    {"units in upper case", {"--delay", "40MS"}, 0, {4, 4, 4}, 0},
    {"units in mixed case", {"--delay=7Cs"}, 0, {7, 7, 7}, 0},
    {"the longest delay", {"--delay", "655350ms"}, 0, {65535, 65535, 65535}, 0},
    {"a delay too long", {"--delay", "656s"}, 2, {}, 0},
    {"a fraction of a second", {"--delay", "0.5s"}, 2, {}, 0},
    {"an unknown unit", {"--delay", "4us"}, 2, {}, 0},
    {"a rate of 0", {"--fps", "0"}, 2, {}, 0},
    {"too many plays", {"--loop", "65537"}, 2, {}, 0},
    {"a transparent index", {"--transparent", "1"}, 2, {}, 0},
};

TEST(Bmp2gifAnimate, DelaysLoopsAndRefusals) {
  TempFolder folder;
  const Frames frames = MakeFrames();
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(frames.a));
  WriteFileBytes(folder / "b.bmp", MakeBmpFile(frames.b));
  WriteFileBytes(folder / "c.bmp", MakeBmpFile(frames.c));
  for (const AnimateCase& c : AnimateCases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "out.gif");
    std::vector<std::string> command = {BMP2GIF_PATH, "--animate", "-o", "out.gif"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    command.insert(command.end(), {"a.bmp", "b.bmp", "c.bmp"});
    EXPECT_EQ(RunCommand(command, folder.path()).exitStatus, c.exitStatus);
    if (c.exitStatus != 0) {
      EXPECT_FALSE(fs::exists(folder / "out.gif"));
      continue;
    }
    const DecodedAnimation decoded = DecodeAnimation(ReadFileBytes(folder / "out.gif"));
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.loopCount, c.loopCount);
    ASSERT_EQ(decoded.frames.size(), c.delays.size());
    const IndexedImage* sources[] = {&frames.a, &frames.b, &frames.c};
    for (size_t i = 0; i < decoded.frames.size(); ++i) {
      EXPECT_EQ(decoded.frames[i].delay, c.delays[i]) << "frame " << i;
      EXPECT_EQ(decoded.frames[i].rgba, Rgba(*sources[i])) << "frame " << i;
    }
  }
}

TEST(Bmp2gifAnimate, AnimationOptionsWithoutAnimateAreUsageErrors) {
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(MakeFrames().a));
  const std::vector<std::vector<std::string>> commands = {
      {"--delay", "40ms"}, {"--fps", "25"}, {"--loop", "3"}, {"--loop=0", "-o", "a.gif"}};
  for (const std::vector<std::string>& options : commands) {
    SCOPED_TRACE(options.front());
    std::vector<std::string> command = {BMP2GIF_PATH};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("a.bmp");
    EXPECT_EQ(RunCommand(command, folder.path()).exitStatus, 2);
    EXPECT_FALSE(fs::exists(folder / "a.gif"));
  }
}

TEST(Bmp2gifAnimate, AFailedFrameWritesNothing) {
  TempFolder folder;
  const Frames frames = MakeFrames();
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(frames.a));
  WriteFileBytes(folder / "narrow.bmp", MakeBmpFile(frames.narrow));
  WriteFileBytes(folder / "out.gif", {'o', 'l', 'd'});
  for (const char* second : {"narrow.bmp", "missing.bmp"}) {
    SCOPED_TRACE(second);
    EXPECT_EQ(RunCommand({BMP2GIF_PATH, "--animate", "-o", "out.gif", "a.bmp", second}, folder.path()).exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(folder / "out.gif"), std::vector<uint8_t>({'o', 'l', 'd'}));
  }
  // Without -o there is nowhere to write.
  EXPECT_EQ(RunCommand({BMP2GIF_PATH, "--animate", "a.bmp"}, folder.path()).exitStatus, 2);
}

TEST(Bmp2gifAnimate, StandardOutputGetsTheGif) {
  TempFolder folder;
  const Frames frames = MakeFrames();
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(frames.a));
  WriteFileBytes(folder / "b.bmp", MakeBmpFile(frames.b));
  const ProcessResult run = RunCommand({BMP2GIF_PATH, "--animate", "-o", "-", "a.bmp", "b.bmp", "b.bmp"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0);
  const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(run.output.begin(), run.output.end()));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.frames.size(), 2u);  // b twice is one frame of twice the delay
  EXPECT_EQ(decoded.frames[1].delay, 20);
  EXPECT_EQ(decoded.frames[1].rgba, Rgba(frames.b));
}

}  // namespace
