// Where two frames differ: the rectangles an animation's frame is cut to.
#pragma once

#include <cstdint>

struct FrameArea {
  int32_t left;
  int32_t top;
  int32_t width;   // 0: no pixel
  int32_t height;
};

inline bool IsEmpty(const FrameArea& area) { return area.width == 0; }

// The smallest rectangle holding every pixel where the canvases (width x
// height, frame_canvas.h) differ.
FrameArea ChangedArea(const uint8_t* canvas, const uint8_t* other, int32_t width, int32_t height);
// The smallest rectangle holding every pixel opaque in shown and
// transparent in next: what only clearing can take away.
FrameArea VanishingArea(const uint8_t* shown, const uint8_t* next, int32_t width, int32_t height);
// The smallest rectangle holding both.
FrameArea CombinedArea(const FrameArea& one, const FrameArea& other);
