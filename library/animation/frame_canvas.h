// A frame's pixels as RGBA bytes, held in FrameRows (frame_rows.h) of
// PixelBytes a pixel, top row first. A pixel under half opacity is stored as
// 0, 0, 0, 0 and any other with alpha 255: two pixels show the same exactly
// when their bytes match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap_to_gif.h"
#include "animation/frame_rows.h"
#include "reading/bmp_picture.h"

constexpr int PixelBytes = 4;

// The caller's RGBA rows, stride bytes apart, onto canvas (started at their
// size). ZelFrameTooLarge or ZelOutOfMemory when the rows cannot be kept.
ZelStatus CopyRgbaFrame(const uint8_t* rgba, size_t stride, FrameRows& canvas);
// The picture's rows onto a canvas of its size; ZelDamagedBitmap when a row
// cannot be had, or as CopyRgbaFrame.
ZelStatus CopyPictureFrame(BmpPicture& picture, FrameRows& canvas);

inline uint32_t PixelAt(const uint8_t* row, size_t index) {
  uint32_t pixel;
  std::memcpy(&pixel, row + index * PixelBytes, PixelBytes);
  return pixel;
}
inline bool IsTransparent(uint32_t pixel) { return pixel == 0; }
