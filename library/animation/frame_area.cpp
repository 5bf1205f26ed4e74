/*
 * Finds the rectangles an animation frame is cut to. MarkedArea scans two canvases of one size row
 * by row, settling a pair of uniform rows with one test and any other row pixel by pixel, and
 * widens a bounding box over every marked pixel. ChangedArea and VanishingArea differ only in that
 * test, and CombinedArea joins two results.
 */
#include "animation/frame_area.h"

#include <algorithm>

#include "animation/frame_canvas.h"

namespace {

// The bounds of the pixels where marked(a, b) holds. Two rows of one value
// each are marked throughout or not at all.
template <typename Marked>
FrameArea MarkedArea(const FrameRows& a, const FrameRows& b, Marked marked) {
  const int32_t width = a.Width();
  // The bounds start inverted so the first marked pixel sets all four; right still -1 after the
  // scan means no pixel was marked.
  int32_t left = width, right = -1, top = a.Height(), bottom = -1;
  for (int32_t y = 0; y < a.Height(); ++y) {
    int32_t rowLeft = width, rowRight = -1;
    if (a.IsUniform(y) && b.IsUniform(y)) {
      if (marked(a.Value(y), b.Value(y))) {
        rowLeft = 0;
        rowRight = width - 1;
      }
    } else {
      const uint8_t* rowA = a.Pixels(y);
      const uint8_t* rowB = b.Pixels(y);
      for (int32_t x = 0; x < width; ++x) {
        if (!marked(PixelAt(rowA, x), PixelAt(rowB, x))) continue;
        rowLeft = std::min(rowLeft, x);
        rowRight = x;
      }
    }
    if (rowRight < 0) continue;
    left = std::min(left, rowLeft);
    right = std::max(right, rowRight);
    top = std::min(top, y);
    bottom = y;
  }
  // With no marked pixel the width is 0, which IsEmpty reads as empty.
  if (right < 0) return {0, 0, 0, 0};
  // The bounds are inclusive here, so marked pixels at columns 3 to 5 of row 2 alone give {3, 2,
  // 3, 1}.
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

FrameArea ChangedArea(const FrameRows& canvas, const FrameRows& other) {
  return MarkedArea(canvas, other, [](uint32_t a, uint32_t b) { return a != b; });
}

FrameArea VanishingArea(const FrameRows& shown, const FrameRows& next) {
  return MarkedArea(shown, next, [](uint32_t a, uint32_t b) { return !IsTransparent(a) && IsTransparent(b); });
}

FrameArea CombinedArea(const FrameArea& one, const FrameArea& other) {
  if (IsEmpty(one)) return other;
  if (IsEmpty(other)) return one;
  const int32_t left = std::min(one.left, other.left);
  const int32_t top = std::min(one.top, other.top);
  // Right and bottom are exclusive edges: {1, 1, 2, 2} and {4, 0, 1, 1} give right 5 and bottom 3,
  // so {1, 0, 4, 3}.
  const int32_t right = std::max(one.left + one.width, other.left + other.width);
  const int32_t bottom = std::max(one.top + one.height, other.top + other.height);
  return {left, top, right - left, bottom - top};
}
