// bmp2gif --animate as a real process: its frames, delays and loop block read
// back by giflib, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "animation_decoder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Frames {
  IndexedImage a, b, c, narrow, wide;
};

// b differs from a only at x 2 to 5 of row 3, and c from b only in column 10 of every row; XOR
// with 1 or 2 always changes an index, so no two of a, b and c are alike and none is merged away.
Frames MakeFrames() {
  Frames frames;
  frames.a = RandomImage(12, 8, 4, 91);
  frames.b = frames.a;
  for (int x = 2; x < 6; ++x) frames.b.indices[3 * 12 + x] ^= 1;
  frames.c = frames.b;
  for (int y = 0; y < 8; ++y) frames.c.indices[y * 12 + 10] ^= 2;
  frames.narrow = RandomImage(11, 8, 4, 92);
  frames.wide = RandomImage(14, 5, 4, 93);
  return frames;
}

// Four bytes per pixel with alpha 255, the form the decoded frames are compared in; a 12 x 8 image
// gives 384 bytes.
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

// With --fps 30 a frame lasts 3.33 hundredths, and rounding the running times 3.33, 6.67 and 10
// gives 3, 7 and 10, so the delays are 3, 4 and 3; 45ms gives 4.5, 9 and 13.5, rounded to 5, 9 and
// 14, so 5, 4 and 5; 16ms gives 2, 3 and 5, so 2, 1 and 2. --loop 3 writes 2 in the loop block.
// 655350ms is 65535 hundredths, while 656s is 65600 and is refused.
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
    // A refused case checks that out.gif is absent, so the previous case's file must not be left
    // there.
    fs::remove(folder / "out.gif");
    std::vector<std::string> command = {BMP2GIF_PATH, "--animate", "-o", "out.gif"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    command.insert(command.end(), {"a.bmp", "b.bmp", "c.bmp"});
    // EXPECT rather than ASSERT, so a wrong status still has its output checked.
    EXPECT_EQ(RunCommand(command, folder.path()).exitStatus, c.exitStatus);
    if (c.exitStatus != 0) {
      EXPECT_FALSE(fs::exists(folder / "out.gif"));
      continue;
    }
    const DecodedAnimation decoded = DecodeAnimation(ReadFileBytes(folder / "out.gif"));
    // The later fields mean nothing after a decode error.
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.loopCount, c.loopCount);
    // Checked before the loop, which indexes c.delays by the decoded frame count.
    ASSERT_EQ(decoded.frames.size(), c.delays.size());
    const IndexedImage* sources[] = {&frames.a, &frames.b, &frames.c};
    for (size_t i = 0; i < decoded.frames.size(); ++i) {
      EXPECT_EQ(decoded.frames[i].delay, c.delays[i]) << "frame " << i;
      // The colours must come back exactly even with --colors 16 and --no-dither.
      EXPECT_EQ(decoded.frames[i].rgba, Rgba(*sources[i])) << "frame " << i;
    }
  }
}

// Each option set must exit with 2, the same status as the refusals in the table.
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
    // Only the last set names a.gif with -o; for it, this shows that nothing was written before
    // the refusal.
    EXPECT_FALSE(fs::exists(folder / "a.gif"));
  }
}

// damaged.bmp is three bytes, a BMP header cut short; out.gif already holds "old", and it must
// stay byte for byte after exit status 1, whether the second frame is damaged or absent.
TEST(Bmp2gifAnimate, AFailedFrameWritesNothing) {
  TempFolder folder;
  const Frames frames = MakeFrames();
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(frames.a));
  WriteFileBytes(folder / "damaged.bmp", {'B', 'M', 1});
  WriteFileBytes(folder / "out.gif", {'o', 'l', 'd'});
  for (const char* second : {"damaged.bmp", "missing.bmp"}) {
    SCOPED_TRACE(second);
    EXPECT_EQ(RunCommand({BMP2GIF_PATH, "--animate", "-o", "out.gif", "a.bmp", second}, folder.path()).exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(folder / "out.gif"), std::vector<uint8_t>({'o', 'l', 'd'}));
  }
  // Without -o there is nowhere to write.
  EXPECT_EQ(RunCommand({BMP2GIF_PATH, "--animate", "a.bmp"}, folder.path()).exitStatus, 2);
}

// The screen of the first frame's size after a frame of another size: its
// pixels from the top left, cut to the screen, and the screen's beyond them.
std::vector<uint8_t> Placed(std::vector<uint8_t> screen, int screenWidth, int screenHeight, const IndexedImage& frame) {
  const std::vector<uint8_t> rgba = Rgba(frame);
  // Rows up to the lower height, pixels up to the lower width: a 14 x 5 frame on the 12 x 8 screen
  // copies 5 rows of 48 bytes and leaves rows 5 to 7, while an 11 x 8 frame leaves column 11 of
  // every row.
  for (int y = 0; y < std::min(frame.height, screenHeight); ++y) {
    std::copy_n(&rgba[static_cast<size_t>(y) * frame.width * 4], std::min(frame.width, screenWidth) * 4,
                &screen[static_cast<size_t>(y) * screenWidth * 4]);
  }
  return screen;
}

TEST(Bmp2gifAnimate, FramesOfAnotherSizeArePlacedAtTheTopLeftAndNamedWithVerbose) {
  TempFolder folder;
  const Frames frames = MakeFrames();
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(frames.a));
  WriteFileBytes(folder / "narrow.bmp", MakeBmpFile(frames.narrow));
  WriteFileBytes(folder / "wide.bmp", MakeBmpFile(frames.wide));
  // Standard error as the output, the GIF to a file.
  const ProcessResult run = RunCommand(
      {"sh", "-c", "\"$0\" --animate -v -o out.gif a.bmp narrow.bmp wide.bmp 2>&1", BMP2GIF_PATH}, folder.path());
  // The program path goes in as $0, so the shell expands it quoted and a path with spaces still
  // runs.
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("bmp2gif: narrow.bmp: 11 x 8 frame placed at the top left of the 12 x 8 screen, "
                            "the rest as it was\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("bmp2gif: wide.bmp: 14 x 5 frame placed at the top left of the 12 x 8 screen, cut, "
                            "the rest as it was\n"),
            std::string::npos)
      << run.output;
  // A frame already the size of the screen is not reported.
  EXPECT_EQ(run.output.find("a.bmp: 12 x 8 frame"), std::string::npos) << run.output;
  const DecodedAnimation decoded = DecodeAnimation(ReadFileBytes(folder / "out.gif"));
  ASSERT_EQ(decoded.error, "");
  // The screen takes the first frame's size.
  EXPECT_EQ(decoded.width, 12);
  EXPECT_EQ(decoded.height, 8);
  ASSERT_EQ(decoded.frames.size(), 3u);
  // The third frame is placed on the second screen, not on a, so uncovered pixels must carry over
  // from the frame just before.
  const std::vector<uint8_t> second = Placed(Rgba(frames.a), 12, 8, frames.narrow);
  EXPECT_EQ(decoded.frames[0].rgba, Rgba(frames.a));
  EXPECT_EQ(decoded.frames[1].rgba, second);
  EXPECT_EQ(decoded.frames[2].rgba, Placed(second, 12, 8, frames.wide));
}

TEST(Bmp2gifAnimate, StandardOutputGetsTheGif) {
  TempFolder folder;
  const Frames frames = MakeFrames();
  WriteFileBytes(folder / "a.bmp", MakeBmpFile(frames.a));
  WriteFileBytes(folder / "b.bmp", MakeBmpFile(frames.b));
  // With -o - the GIF goes to standard output, which run.output holds as bytes.
  const ProcessResult run = RunCommand({BMP2GIF_PATH, "--animate", "-o", "-", "a.bmp", "b.bmp", "b.bmp"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0);
  const DecodedAnimation decoded = DecodeAnimation(std::vector<uint8_t>(run.output.begin(), run.output.end()));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.frames.size(), 2u);  // b twice is one frame of twice the delay
  // Twice the default delay of 10 seen in the table.
  EXPECT_EQ(decoded.frames[1].delay, 20);
  EXPECT_EQ(decoded.frames[1].rgba, Rgba(frames.b));
}

}  // namespace
