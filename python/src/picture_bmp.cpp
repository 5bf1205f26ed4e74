#include "picture_bmp.h"

#include <cstdint>
#include <new>

namespace {

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t AlphaHeaderSize = 108;  // BITMAPV4HEADER: room for the four masks
constexpr uint32_t Uncompressed = 0;
constexpr uint32_t BitFields = 3;
constexpr int32_t PixelsPerMetre = 2835;   // 72 dots per inch
constexpr uint32_t GreyLevels = 256;
constexpr uint32_t ColourEntrySize = 4;    // blue, green, red, reserved
constexpr uint32_t SrgbColourSpace = 0x73524742;  // 'sRGB'
// 32-bit pixels stored as the bytes blue, green, red, alpha.
constexpr uint32_t RedMask = 0x00FF0000;
constexpr uint32_t GreenMask = 0x0000FF00;
constexpr uint32_t BlueMask = 0x000000FF;
constexpr uint32_t AlphaMask = 0xFF000000;

void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

// The file header and the info header; the caller's buffer is zeroed.
void PutHeaders(uint8_t* bmp, const PixelLayout& pixels, uint32_t infoSize, uint32_t bitsPerPixel,
                uint64_t rowsOffset, uint64_t rowsSize) {
  const uint64_t fileSize = rowsOffset + rowsSize;
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Sizes that do not fit 32 bits are written as 0, as they are unknown.
  Put32(bmp + 2, fileSize <= UINT32_MAX ? static_cast<uint32_t>(fileSize) : 0);
  Put32(bmp + 10, static_cast<uint32_t>(rowsOffset));
  uint8_t* info = bmp + FileHeaderSize;
  Put32(info, infoSize);
  Put32(info + 4, pixels.width);
  Put32(info + 8, pixels.height);
  Put16(info + 12, 1);  // planes
  Put16(info + 14, bitsPerPixel);
  Put32(info + 16, pixels.channels == 4 ? BitFields : Uncompressed);
  Put32(info + 20, rowsSize <= UINT32_MAX ? static_cast<uint32_t>(rowsSize) : 0);
  Put32(info + 24, PixelsPerMetre);
  Put32(info + 28, PixelsPerMetre);
  if (pixels.channels == 1) Put32(info + 32, GreyLevels);
  if (pixels.channels == 4) {
    Put32(info + 40, RedMask);
    Put32(info + 44, GreenMask);
    Put32(info + 48, BlueMask);
    Put32(info + 52, AlphaMask);
    Put32(info + 56, SrgbColourSpace);
  }
}

}  // namespace

std::vector<uint8_t> BmpFromPixels(const PixelLayout& pixels) {
  const uint32_t bitsPerPixel = pixels.channels == 1 ? 8 : pixels.channels == 3 ? 24 : 32;
  const uint32_t infoSize = pixels.channels == 4 ? AlphaHeaderSize : InfoHeaderSize;
  const uint32_t tableSize = pixels.channels == 1 ? GreyLevels * ColourEntrySize : 0;
  const uint64_t rowsOffset = FileHeaderSize + infoSize + tableSize;
  // Each stored row padded to whole 32-bit words; 64 bits so that a 32-bit build sees the overflow.
  const uint64_t stride = (uint64_t{bitsPerPixel} * pixels.width + 31) / 32 * 4;
  const uint64_t rowsSize = stride * pixels.height;
  if (rowsOffset + rowsSize > SIZE_MAX) throw std::bad_alloc();

  std::vector<uint8_t> bmp(static_cast<size_t>(rowsOffset + rowsSize));
  PutHeaders(bmp.data(), pixels, infoSize, bitsPerPixel, rowsOffset, rowsSize);
  uint8_t* table = bmp.data() + FileHeaderSize + infoSize;
  for (uint32_t level = 0; level < tableSize / ColourEntrySize; ++level) {
    table[4 * level] = table[4 * level + 1] = table[4 * level + 2] = static_cast<uint8_t>(level);
  }

  // Red, green, blue (and alpha) become blue, green, red (and alpha).
  constexpr int StoredOrder[] = {2, 1, 0, 3};
  const size_t bytesPerPixel = bitsPerPixel / 8;
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* in = pixels.topLeft + static_cast<ptrdiff_t>(y) * pixels.rowStride;
    uint8_t* out = bmp.data() + static_cast<size_t>(rowsOffset + (pixels.height - 1 - y) * stride);
    for (uint32_t x = 0; x < pixels.width; ++x) {
      const uint8_t* pixel = in + static_cast<ptrdiff_t>(x) * pixels.pixelStride;
      uint8_t* stored = out + x * bytesPerPixel;
      if (pixels.channels == 1) {
        stored[0] = pixel[0];
        continue;
      }
      for (int c = 0; c < pixels.channels; ++c) stored[StoredOrder[c]] = pixel[c * pixels.channelStride];
    }
  }
  return bmp;
}
