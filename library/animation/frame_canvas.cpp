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

uint32_t CanvasPixel(const uint8_t* rgba) {
  uint8_t pixel[PixelBytes];
  PutPixel(pixel, rgba[0], rgba[1], rgba[2], rgba[3]);
  return PixelAt(pixel, 0);
}

// Whether count items of size bytes are all alike: each equals the one after it.
bool AllAlike(const uint8_t* items, size_t count, size_t size) {
  return std::memcmp(items, items + size, (count - 1) * size) == 0;
}

// An RGBA row onto row y of canvas; a row all alike as it comes costs no copy.
ZelStatus KeepRgbaRow(const uint8_t* from, int32_t y, FrameRows& canvas) {
  const auto width = static_cast<size_t>(canvas.Width());
  if (AllAlike(from, width, PixelBytes)) {
    canvas.SetUniform(y, CanvasPixel(from));
    return ZelOk;
  }
  uint8_t* to = canvas.Scratch();
  for (size_t x = 0; x < width; ++x) {
    const uint8_t* pixel = from + PixelBytes * x;
    PutPixel(to + PixelBytes * x, pixel[0], pixel[1], pixel[2], pixel[3]);
  }
  return canvas.Keep(y);
}

}  // namespace

ZelStatus CopyRgbaFrame(const uint8_t* rgba, size_t stride, FrameRows& canvas) {
  ZelStatus status = ZelOk;
  for (int32_t y = 0; y < canvas.Height() && status == ZelOk; ++y) {
    status = KeepRgbaRow(rgba + stride * static_cast<size_t>(y), y, canvas);
  }
  return status;
}

ZelStatus CopyPictureFrame(BmpPicture& picture, FrameRows& canvas) {
  const auto width = static_cast<size_t>(picture.width);
  ZelStatus status = ZelOk;
  for (int32_t y = 0; y < picture.height && status == ZelOk; ++y) {
    uint8_t* row = canvas.Scratch();
    if (!picture.indexed) {
      if (!ReadPictureRow(picture, y, row)) return ZelDamagedBitmap;
      // KeepRgbaRow reads each pixel before writing it, so the scratch may be both.
      status = KeepRgbaRow(row, y, canvas);
      continue;
    }
    // The indices in the row's last quarter, spread to RGBA from the left:
    // pixel x's bytes end at or before index x, which is read first.
    uint8_t* indices = row + 3 * width;
    if (!ReadPictureRow(picture, y, indices)) return ZelDamagedBitmap;
    if (AllAlike(indices, width, 1)) {
      const uint8_t* entry = picture.palette[indices[0]];
      const uint8_t pixel[PixelBytes] = {entry[0], entry[1], entry[2], Opaque};
      canvas.SetUniform(y, PixelAt(pixel, 0));
      continue;
    }
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* entry = picture.palette[indices[x]];
      PutPixel(row + PixelBytes * x, entry[0], entry[1], entry[2], Opaque);
    }
    status = canvas.Keep(y);
  }
  return status;
}
