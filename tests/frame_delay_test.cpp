// Frame delays in milliseconds kept in hundredths, the rule of bmp2gif and
// the Python module: the rounding is carried so that the delays add up.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame_delay.h"

namespace {

// Each frame has one entry in both vectors: its delay in milliseconds and the hundredths expected
// back for it.
struct DelayCase {
  const char* name;
  std::vector<int64_t> delaysMs;
  std::vector<int> hundredths;
};

// The expected values are the steps between the rounded hundredths at each frame's start time.
// With 45 ms frames, the starts 0, 45, 90, 135 and 180 ms round to 0, 5, 9, 14 and 18 hundredths,
// giving 5, 4, 5, 4. With 5 ms followed by the longest delay, the half hundredth rounds up once
// and the longest delay still gives 65535.
const DelayCase DelayCases[] = {
    {"whole hundredths", {40, 40, 40}, {4, 4, 4}},
    {"45 ms: 5, 4, 5, 4", {45, 45, 45, 45}, {5, 4, 5, 4}},
    {"33 ms, about 30 a second", {33, 33, 33}, {3, 4, 3}},
    {"under a hundredth", {4, 4, 4, 4, 4}, {0, 1, 0, 1, 0}},
    {"the longest, twice", {MaxFrameDelayMs, MaxFrameDelayMs}, {65535, 65535}},
    {"the longest after a half", {5, MaxFrameDelayMs}, {1, 65535}},
    {"different delays", {1000, 15, 15, 0}, {100, 2, 1, 0}},
};

// The delays are fed in order from start time 0. The per-frame results must also add up to
// HundredthsAt of the final time, so rounding error never builds up over a sequence.
TEST(FrameDelay, RoundingCarriedFromFrameToFrame) {
  for (const DelayCase& c : DelayCases) {
    SCOPED_TRACE(c.name);
    int64_t startMs = 0;
    int64_t total = 0;
    for (size_t i = 0; i < c.delaysMs.size(); ++i) {
      const int hundredths = FrameHundredths(startMs, c.delaysMs[i]);
      EXPECT_EQ(hundredths, c.hundredths[i]) << "frame " << i;
      startMs += c.delaysMs[i];
      total += hundredths;
    }
    EXPECT_EQ(total, HundredthsAt(startMs));
  }
}

// Start times 0 to 39 ms cover every sub-hundredth offset four times. The carried rounding must
// never push the longest delay past 65535.
TEST(FrameDelay, NeverOverASixteenBitField) {
  for (int64_t startMs = 0; startMs < 40; ++startMs) {
    EXPECT_LE(FrameHundredths(startMs, MaxFrameDelayMs), 65535) << startMs;
  }
}

}  // namespace
