// Frame delays given in milliseconds, kept in a GIF's hundredths of a second:
// the one rule of every front end (bmp2gif, the Python module, and
// web/zellib.js, which keeps it in JavaScript). Each frame
// starts at the hundredth nearest to its time in milliseconds, so that the
// rounding is carried from frame to frame and the frames' delays add up to
// the animation's time (45 ms a frame gives 5, 4, 5, 4, ... hundredths).
#pragma once

#include <cstdint>

constexpr int64_t MillisecondsPerHundredth = 10;
constexpr int64_t MaxFrameDelayMs = 655350;  // 65535 hundredths, a GIF delay's 16-bit field

// The hundredth nearest to a time in milliseconds, halves up.
constexpr int64_t HundredthsAt(int64_t milliseconds) {
  return (milliseconds + MillisecondsPerHundredth / 2) / MillisecondsPerHundredth;
}

// The delay in hundredths of a frame shown from startMs for delayMs (0 to
// MaxFrameDelayMs): at most 65535, whatever the start.
constexpr int FrameHundredths(int64_t startMs, int64_t delayMs) {
  return static_cast<int>(HundredthsAt(startMs + delayMs) - HundredthsAt(startMs));
}
