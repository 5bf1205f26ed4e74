#include "animation/frame_canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "colours/colour_histogram.h"
#include "memory/allocation.h"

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

// Row y of canvas: the first cut pixels from the frame's RGBA row, the rest
// under's. from may be the canvas's scratch: each pixel is read before it is written.
ZelStatus KeepPlacedRow(const uint8_t* from, size_t cut, int32_t y, const FrameRows& under, FrameRows& canvas) {
  const auto width = static_cast<size_t>(canvas.Width());
  if (cut == width) return KeepRgbaRow(from, y, canvas);
  uint8_t* to = canvas.Scratch();
  for (size_t x = 0; x < cut; ++x) {
    const uint8_t* pixel = from + PixelBytes * x;
    PutPixel(to + PixelBytes * x, pixel[0], pixel[1], pixel[2], pixel[3]);
  }
  std::memcpy(to + PixelBytes * cut, under.Pixels(y) + PixelBytes * cut, PixelBytes * (width - cut));
  return canvas.Keep(y);
}

// The rows of canvas below a frame of height rows: under's.
ZelStatus KeepRowsBelow(int32_t height, const FrameRows& under, FrameRows& canvas) {
  ZelStatus status = ZelOk;
  for (int32_t y = height; y < canvas.Height() && status == ZelOk; ++y) status = canvas.CopyRow(y, under);
  return status;
}

}  // namespace

ZelStatus CopyRgbaFrame(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, const FrameRows& under,
                        FrameRows& canvas) {
  const auto cut = static_cast<size_t>(std::min(width, canvas.Width()));
  const int32_t rows = std::min(height, canvas.Height());
  ZelStatus status = ZelOk;
  for (int32_t y = 0; y < rows && status == ZelOk; ++y) {
    status = KeepPlacedRow(rgba + stride * static_cast<size_t>(y), cut, y, under, canvas);
  }
  return status == ZelOk ? KeepRowsBelow(rows, under, canvas) : status;
}

ZelStatus CopyPictureFrame(BmpPicture& picture, const FrameRows& under, FrameRows& canvas) {
  const auto width = static_cast<size_t>(picture.width);
  const auto cut = static_cast<size_t>(std::min(picture.width, canvas.Width()));
  const bool whole = cut == static_cast<size_t>(canvas.Width());
  const int32_t rows = std::min(picture.height, canvas.Height());
  // A row wider than the canvas is read into a buffer of its own; any other
  // into the canvas's scratch.
  uint8_t* wide = nullptr;
  if (width > cut) {
    wide = static_cast<uint8_t*>(NewBytes(picture.indexed ? width : width * PixelBytes));
    if (wide == nullptr) return ZelOutOfMemory;
  }
  ZelStatus status = ZelOk;
  for (int32_t y = 0; y < rows && status == ZelOk; ++y) {
    uint8_t* row = canvas.Scratch();
    if (!picture.indexed) {
      uint8_t* read = wide != nullptr ? wide : row;
      if (!ReadPictureRow(picture, y, read)) {
        status = ZelDamagedBitmap;
        break;
      }
      status = KeepPlacedRow(read, cut, y, under, canvas);
      continue;
    }
    // The indices in the row's last quarter, spread to RGBA from the left:
    // pixel x's bytes end at or before index x, which is read first.
    uint8_t* indices = wide != nullptr ? wide : row + 3 * width;
    if (!ReadPictureRow(picture, y, indices)) {
      status = ZelDamagedBitmap;
      break;
    }
    if (whole && AllAlike(indices, cut, 1)) {
      const uint8_t* entry = picture.palette[indices[0]];
      const uint8_t pixel[PixelBytes] = {entry[0], entry[1], entry[2], Opaque};
      canvas.SetUniform(y, PixelAt(pixel, 0));
      continue;
    }
    for (size_t x = 0; x < cut; ++x) {
      const uint8_t* entry = picture.palette[indices[x]];
      PutPixel(row + PixelBytes * x, entry[0], entry[1], entry[2], Opaque);
    }
    if (!whole) {
      std::memcpy(row + PixelBytes * cut, under.Pixels(y) + PixelBytes * cut,
                  PixelBytes * (static_cast<size_t>(canvas.Width()) - cut));
    }
    status = canvas.Keep(y);
  }
  std::free(wide);
  return status == ZelOk ? KeepRowsBelow(rows, under, canvas) : status;
}
