// A frame's pixels held whole, as RGBA bytes, top row first, width * 4 bytes
// a row. A pixel under half opacity is stored as 0, 0, 0, 0 and any other
// with alpha 255: two pixels show the same exactly when their bytes match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap_to_gif.h"
#include "reading/bmp_picture.h"

constexpr int PixelBytes = 4;

// Bytes of a canvas of width x height, or 0 when they exceed what size_t
// holds (a 32-bit build).
size_t CanvasBytes(int32_t width, int32_t height);

// The caller's RGBA rows, stride bytes apart, onto canvas.
void CopyRgbaFrame(const uint8_t* rgba, size_t stride, int32_t width, int32_t height, uint8_t* canvas);
// The picture's rows onto a canvas of its size; ZelDamagedBitmap when a row
// cannot be had.
ZelStatus CopyPictureFrame(BmpPicture& picture, uint8_t* canvas);

inline uint32_t PixelAt(const uint8_t* canvas, size_t index) {
  uint32_t pixel;
  std::memcpy(&pixel, canvas + index * PixelBytes, PixelBytes);
  return pixel;
}
inline bool IsTransparent(uint32_t pixel) { return pixel == 0; }
