// An animated GIF as a viewer shows it: giflib reads the blocks, and the
// frames are composited here by the GIF89a rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShownFrame {
  std::vector<uint8_t> rgba;  // the screen while the frame is shown
  int delay = 0;
  int disposal = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool localTable = false;
  bool interlaced = false;
};

struct DecodedAnimation {
  std::string error;  // empty when giflib read it
  int width = 0;
  int height = 0;
  int loopCount = -1;  // the NETSCAPE2.0 block's count, -1 without one
  std::vector<ShownFrame> frames;
};

// Each frame drawn over the screen (its transparent index leaving the
// screen as it is), shown, then left in place (disposal 0 or 1) or its
// rectangle cleared (2); disposal 3 is an error.
DecodedAnimation DecodeAnimation(const std::vector<uint8_t>& gifBytes);
