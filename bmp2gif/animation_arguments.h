// The command line's animation settings: with --animate every input is a
// frame of one animated GIF.
#pragma once

#include <cstddef>
#include <string>

struct AnimationRequest {
  bool enabled = false;   // --animate
  int delay = 10;         // hundredths of a second a frame, from --delay
  int framesPerSecond = 0;  // from --fps; 0: delay is used
  int plays = 0;          // --loop: times played, 0 forever
};

// "40ms", "4cs" or "4" (hundredths of a second) as hundredths, 0 to 65535;
// false for anything else, milliseconds not a multiple of 10 included.
bool ReadDelay(const std::string& text, int& centiseconds);

// Frame number index's delay: with a rate, the delays of the frames so far
// add up to their time at that rate, rounded to hundredths.
int FrameDelay(const AnimationRequest& request, size_t index);
