#include "animation/frame_area.h"

#include <algorithm>

#include "animation/frame_canvas.h"

namespace {

// The bounds of the pixels where marked(a, b) holds.
template <typename Marked>
FrameArea MarkedArea(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height, Marked marked) {
  int32_t left = width, right = -1, top = height, bottom = -1;
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(y);
    for (int32_t x = 0; x < width; ++x) {
      if (!marked(PixelAt(a, row + x), PixelAt(b, row + x))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (right < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

FrameArea ChangedArea(const uint8_t* canvas, const uint8_t* other, int32_t width, int32_t height) {
  return MarkedArea(canvas, other, width, height, [](uint32_t a, uint32_t b) { return a != b; });
}

FrameArea VanishingArea(const uint8_t* shown, const uint8_t* next, int32_t width, int32_t height) {
  return MarkedArea(shown, next, width, height,
                    [](uint32_t a, uint32_t b) { return !IsTransparent(a) && IsTransparent(b); });
}

FrameArea CombinedArea(const FrameArea& one, const FrameArea& other) {
  if (IsEmpty(one)) return other;
  if (IsEmpty(other)) return one;
  const int32_t left = std::min(one.left, other.left);
  const int32_t top = std::min(one.top, other.top);
  const int32_t right = std::max(one.left + one.width, other.left + other.width);
  const int32_t bottom = std::max(one.top + one.height, other.top + other.height);
  return {left, top, right - left, bottom - top};
}
