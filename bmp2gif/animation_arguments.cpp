/*
 * Parses the values of --delay and gives each frame of an animation its delay in hundredths of a
 * second. The delay comes either from a fixed delay or from a frame rate. With a rate, each
 * frame's start time is rounded to hundredths, and a delay is the difference of two starts, so the
 * delays always add up to the rounded time of the frames so far.
 */
#include "animation_arguments.h"

#include <cstdint>

#include "frame_delay.h"

namespace {

constexpr long long HundredthsPerSecond = 100;

struct DelayUnit {
  const char* suffix;  // lower case; taken in any case
  int milliseconds;    // of one unit
};
// "ms" before "s", which it ends with; a bare number is in hundredths.
constexpr DelayUnit DelayUnits[] = {
    {"ms", 1}, {"cs", MillisecondsPerHundredth}, {"s", 1000}, {"", MillisecondsPerHundredth}};

bool EndsWithInAnyCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Hundredths since the start at the frame's start, rounded to nearest.
long long StartOf(size_t index, int framesPerSecond) {
  // Adding framesPerSecond before dividing by 2 × framesPerSecond rounds index × 100 /
  // framesPerSecond to nearest. At 30 frames a second, index 1 gives 230 / 60 = 3 and index 2
  // gives 430 / 60 = 7.
  return (static_cast<long long>(index) * HundredthsPerSecond * 2 + framesPerSecond) / (2LL * framesPerSecond);
}

}  // namespace

bool ReadDelay(const std::string& text, int& milliseconds) {
  // The empty suffix matches any text, so a bare number is tried last. Text such as "4x" falls
  // through to it and is refused by the digit check.
  for (const DelayUnit& unit : DelayUnits) {
    if (!EndsWithInAnyCase(text, unit.suffix)) continue;
    const std::string digits = text.substr(0, text.size() - std::string(unit.suffix).size());
    if (digits.empty()) return false;
    long long value = 0;
    for (const char digit : digits) {
      if (digit < '0' || digit > '9') return false;
      // Each digit is scaled by the unit before it is added, so the sum is the number times the
      // unit: "7s" gives 7 × 1000 = 7000. The check after each digit stops a long string before it
      // can overflow.
      value = value * 10 + (digit - '0') * unit.milliseconds;
      if (value > MaxFrameDelayMs) return false;
    }
    milliseconds = static_cast<int>(value);
    return true;
  }
  return false;
}

int FrameDelay(const AnimationRequest& request, size_t index) {
  if (request.framesPerSecond == 0) {
    // A fixed delay: the frame's start in milliseconds goes to FrameHundredths with the delay.
    return FrameHundredths(static_cast<int64_t>(index) * request.delayMs, request.delayMs);
  }
  // At 30 frames a second, frame 0 gets 3 − 0 = 3 and frame 1 gets 7 − 3 = 4. The rounding errors
  // never add up across frames.
  return static_cast<int>(StartOf(index + 1, request.framesPerSecond) - StartOf(index, request.framesPerSecond));
}
