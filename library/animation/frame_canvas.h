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

// A frame goes onto the canvas from its top left corner, whatever its size:
// what overflows the canvas is cut, and where the frame falls short the
// canvas takes the pixels of under (a canvas of its size: the picture shown
// before the frame), as a smaller GIF frame leaves the rest of the screen.

// The caller's RGBA rows of width x height pixels, stride bytes apart, onto
// canvas. ZelFrameTooLarge or ZelOutOfMemory when the rows cannot be kept.
ZelStatus CopyRgbaFrame(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, const FrameRows& under,
                        FrameRows& canvas);
// The picture's rows onto canvas; ZelDamagedBitmap when a row cannot be
// had, or as CopyRgbaFrame.
ZelStatus CopyPictureFrame(BmpPicture& picture, const FrameRows& under, FrameRows& canvas);

inline uint32_t PixelAt(const uint8_t* row, size_t index) {
  uint32_t pixel;
  std::memcpy(&pixel, row + index * PixelBytes, PixelBytes);
  return pixel;
}
inline bool IsTransparent(uint32_t pixel) { return pixel == 0; }
