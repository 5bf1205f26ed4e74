#include "animation/frame_canvas.h"

#include <cstdint>

#include "colours/colour_histogram.h"

namespace {

constexpr uint8_t Opaque = 255;

// One pixel as the canvas holds it.
void PutPixel(uint8_t* to, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (alpha < OpaqueAlpha) {
    std::memset(to, 0, PixelBytes);
    return;
  }
  to[0] = red;
  to[1] = green;
  to[2] = blue;
  to[3] = Opaque;
}

}  // namespace

size_t CanvasBytes(int32_t width, int32_t height) {
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * PixelBytes;
  return bytes <= SIZE_MAX ? static_cast<size_t>(bytes) : 0;
}

void CopyRgbaFrame(const uint8_t* rgba, size_t stride, int32_t width, int32_t height, uint8_t* canvas) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = rgba + stride * static_cast<size_t>(y);
    uint8_t* to = canvas + static_cast<size_t>(width) * PixelBytes * static_cast<size_t>(y);
    for (int32_t x = 0; x < width; ++x, from += PixelBytes, to += PixelBytes) {
      PutPixel(to, from[0], from[1], from[2], from[3]);
    }
  }
}

ZelStatus CopyPictureFrame(BmpPicture& picture, uint8_t* canvas) {
  const size_t rowBytes = static_cast<size_t>(picture.width) * PixelBytes;
  for (int32_t y = 0; y < picture.height; ++y) {
    uint8_t* row = canvas + rowBytes * static_cast<size_t>(y);
    if (!picture.indexed) {
      if (!ReadPictureRow(picture, y, row)) return ZelDamagedBitmap;
      for (int32_t x = 0; x < picture.width; ++x) {
        uint8_t* pixel = row + PixelBytes * x;
        PutPixel(pixel, pixel[0], pixel[1], pixel[2], pixel[3]);
      }
      continue;
    }
    // The indices in the row's last quarter, spread to RGBA from the left:
    // pixel x's bytes end at or before index x, which is read first.
    uint8_t* indices = row + 3 * static_cast<size_t>(picture.width);
    if (!ReadPictureRow(picture, y, indices)) return ZelDamagedBitmap;
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* entry = picture.palette[indices[x]];
      PutPixel(row + PixelBytes * x, entry[0], entry[1], entry[2], Opaque);
    }
  }
  return ZelOk;
}
