// The command line's animation settings: with --animate every input is a
// frame of one animated GIF.
#pragma once

#include <cstddef>
#include <string>

struct AnimationRequest {
  bool enabled = false;   // --animate
  int delayMs = 100;      // milliseconds a frame, from --delay
  int framesPerSecond = 0;  // from --fps; 0: delay is used
  int plays = 0;          // --loop: times played, 0 forever
};

// "45ms", "4cs", "4s" (units in any case) or "4" (hundredths of a second)
// as milliseconds, 0 to 655350; false for anything else.
bool ReadDelay(const std::string& text, int& milliseconds);

// Frame number index's delay in hundredths: the delays of the frames so far
// add up to their time, at the rate or the delay given, rounded to
// hundredths (frame_delay.h).
int FrameDelay(const AnimationRequest& request, size_t index);
