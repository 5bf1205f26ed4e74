// The rows of a frame as an animation holds them: a row whose pixels are all
// alike is that one value alone, any other row has its pixels. A picture that
// claims a large size but draws little (a run-length file of a few codes)
// costs the rows it draws, not its size. A pixel is PixelBytes (a canvas of
// RGBA, frame_canvas.h) or one byte (colour indices).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

class FrameRows {
 public:
  FrameRows() = default;
  FrameRows(const FrameRows&) = delete;
  FrameRows& operator=(const FrameRows&) = delete;
  ~FrameRows() { Release(); }

  // height rows of width pixels of pixelBytes each, every one all value;
  // at most maxHeld pixels in rows of their own. ZelOutOfMemory leaves it empty.
  ZelStatus Start(int32_t width, int32_t height, int pixelBytes, uint32_t value, size_t maxHeld);
  void Release();
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Whether row y is all one value, and which.
  bool IsUniform(int32_t y) const { return rows_[y] == nullptr; }
  uint32_t Value(int32_t y) const { return values_[y]; }
  // Row y's pixels: its own, or a row of its value, valid until the next call.
  const uint8_t* Pixels(int32_t y) const;
  // Row y's own pixels (a row not uniform), to be changed in place.
  uint8_t* OwnPixels(int32_t y) { return rows_[y]; }

  // Row y becomes all value.
  void SetUniform(int32_t y, uint32_t value);
  // A row's worth of bytes, to fill and then Keep.
  uint8_t* Scratch() { return scratch_; }
  // The scratch's pixels become row y: one value when all alike, else pixels
  // of its own. ZelFrameTooLarge when that would hold more than maxHeld
  // pixels, ZelOutOfMemory; row y is then all 0.
  ZelStatus Keep(int32_t y);
  // Row y becomes a copy of other's (of the same width and pixel size).
  ZelStatus CopyRow(int32_t y, const FrameRows& other);
  // Every row all 0, none held.
  void Clear();

 private:
  void Fill(uint8_t* row, uint32_t value) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t pixelBytes_ = 0;
  size_t maxHeld_ = 0;
  size_t heldRows_ = 0;           // rows with pixels of their own
  uint32_t* values_ = nullptr;    // each row's value, read where rows_ is null
  uint8_t** rows_ = nullptr;      // each row's own pixels, or null
  uint8_t* scratch_ = nullptr;
  uint8_t* expanded_ = nullptr;   // a uniform row's pixels, as Pixels gave them last
  mutable uint32_t expandedValue_ = 0;
  mutable bool expandedValid_ = false;
};
