/*
 * Copies a picture described by a PixelLayout into packed RGBA rows, reading every channel through
 * its byte strides so that flipped, sliced or broadcast arrays need no copy first; grey is
 * repeated into red, green and blue, and a missing alpha becomes opaque.
 */
#include "rgba_rows.h"

#include <cstddef>
#include <new>

#include "checked_size.h"

namespace {

constexpr size_t RgbaBytes = 4;
constexpr uint8_t Opaque = 255;

}  // namespace

std::vector<uint8_t> RgbaRowsFromPixels(const PixelLayout& pixels) {
  // For 100 x 50 pixels this is 20000 bytes; a product that overflows size_t is reported as
  // std::bad_alloc, like a failed allocation.
  const std::optional<size_t> size = CheckedProduct<size_t>({pixels.width, pixels.height, RgbaBytes});
  if (!size) throw std::bad_alloc();
  std::vector<uint8_t> rows(*size);
  uint8_t* out = rows.data();
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels.topLeft + static_cast<ptrdiff_t>(y) * pixels.rowStride;
    for (uint32_t x = 0; x < pixels.width; ++x, out += RgbaBytes) {
      const uint8_t* pixel = row + static_cast<ptrdiff_t>(x) * pixels.pixelStride;
      if (pixels.channels == 1) {
        out[0] = out[1] = out[2] = pixel[0];
        out[3] = Opaque;
        continue;
      }
      for (int channel = 0; channel < pixels.channels; ++channel) {
        out[channel] = pixel[channel * pixels.channelStride];
      }
      if (pixels.channels == 3) out[3] = Opaque;
    }
  }
  return rows;
}
