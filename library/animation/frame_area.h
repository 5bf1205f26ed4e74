// Where two frames differ: the rectangles an animation's frame is cut to.
#pragma once

#include <cstdint>

#include "animation/frame_rows.h"

struct FrameArea {
  int32_t left;
  int32_t top;
  int32_t width;   // 0: no pixel
  int32_t height;
};

inline bool IsEmpty(const FrameArea& area) { return area.width == 0; }

// The smallest rectangle holding every pixel where two canvases of one size
// (frame_canvas.h) differ.
FrameArea ChangedArea(const FrameRows& canvas, const FrameRows& other);
// The smallest rectangle holding every pixel opaque in shown and
// transparent in next: what only clearing can take away.
FrameArea VanishingArea(const FrameRows& shown, const FrameRows& next);
// The smallest rectangle holding both.
FrameArea CombinedArea(const FrameArea& one, const FrameArea& other);
