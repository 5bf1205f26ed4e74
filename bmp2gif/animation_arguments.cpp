#include "animation_arguments.h"

namespace {

constexpr int MaxDelay = 65535;  // a GIF delay is a 16-bit count of hundredths
constexpr int MillisecondsPerHundredth = 10;
constexpr long long HundredthsPerSecond = 100;

struct DelayUnit {
  const char* suffix;
  int milliseconds;  // of one unit
};
constexpr DelayUnit DelayUnits[] = {{"ms", 1}, {"cs", MillisecondsPerHundredth}, {"", MillisecondsPerHundredth}};

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Hundredths since the start at the frame's start, rounded to nearest.
long long StartOf(size_t index, int framesPerSecond) {
  return (static_cast<long long>(index) * HundredthsPerSecond * 2 + framesPerSecond) / (2LL * framesPerSecond);
}

}  // namespace

bool ReadDelay(const std::string& text, int& centiseconds) {
  for (const DelayUnit& unit : DelayUnits) {
    if (!EndsWith(text, unit.suffix)) continue;
    const std::string digits = text.substr(0, text.size() - std::string(unit.suffix).size());
    if (digits.empty()) return false;
    long long milliseconds = 0;
    for (const char digit : digits) {
      if (digit < '0' || digit > '9') return false;
      milliseconds = milliseconds * 10 + (digit - '0') * unit.milliseconds;
      if (milliseconds > static_cast<long long>(MaxDelay) * MillisecondsPerHundredth) return false;
    }
    if (milliseconds % MillisecondsPerHundredth != 0) return false;
    centiseconds = static_cast<int>(milliseconds / MillisecondsPerHundredth);
    return true;
  }
  return false;
}

int FrameDelay(const AnimationRequest& request, size_t index) {
  if (request.framesPerSecond == 0) return request.delay;
  return static_cast<int>(StartOf(index + 1, request.framesPerSecond) - StartOf(index, request.framesPerSecond));
}
