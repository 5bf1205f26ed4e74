// The DIB as the library sees it: rows stored bottom row first (or top row
// first), 1, 4 or 8 bits per pixel, handed out top row first, one colour
// index per byte or packed as stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif_limits.h"

constexpr int DibHeaderSize = 40;        // BITMAPINFOHEADER; the colour table follows it
constexpr int DibWidthOffset = 4;        // biWidth, signed 32-bit
constexpr int DibHeightOffset = 8;       // biHeight, signed 32-bit, bottom-up rows
constexpr int DibBitCountOffset = 14;    // biBitCount, unsigned 16-bit
constexpr int RgbQuadSize = 4;           // blue, green, red, reserved

struct DibSource {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t rowStride;       // bytes per row, a whole number of 32-bit words
  const uint8_t* pixels;   // bottom row first
  bool topDown = false;    // the top row first instead
  size_t pixelBytes = SIZE_MAX;  // readable bytes at pixels; bytes past them read as 0
};

// Room for one unpacked row of the widest image, with slack for whole-byte
// unpacking, then for one packed row of the widest 8-bit image.
constexpr size_t UnpackedRowSize = MaxGifDimension + 16;
constexpr size_t DibRowBufferSize = UnpackedRowSize + MaxGifDimension + 1;

inline int32_t ReadDibInt32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}
inline int ReadDibUint16(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }
// ((bits * width + 31) >> 5) << 2 in unsigned 32-bit arithmetic.
inline uint32_t DibRowStride(int bitsPerPixel, int32_t width) {
  const uint32_t rowBits = static_cast<uint32_t>(bitsPerPixel) * static_cast<uint32_t>(width);
  return ((rowBits + 31) >> 5) << 2;
}

// The rows of the DIB whose header (with its colour table after it) is dibHeader.
DibSource PrepareDibSource(const uint8_t* dibHeader, const uint8_t* dibPixels);

// Colour indices of row y (0 = top), one byte per pixel: 8-bit rows are read
// in place, 1- and 4-bit rows are unpacked into rowBuffer (DibRowBufferSize
// bytes); a row wholly past pixelBytes is one shared row of zeros.
const uint8_t* ReadDibRow(const DibSource& dib, int y, uint8_t* rowBuffer);
// Row y (0 = top) as stored: PackedRowBytes bytes, pixels from the most
// significant end of each byte; in place, a copy in rowBuffer made up with
// zeros where the pixels end early, or the shared row of zeros.
const uint8_t* ReadPackedDibRow(const DibSource& dib, int y, uint8_t* rowBuffer);
// The bytes of a row that hold pixels: the stride without its padding.
inline size_t PackedRowBytes(const DibSource& dib) {
  return (static_cast<size_t>(dib.width) * static_cast<size_t>(dib.bitsPerPixel) + 7) / 8;
}
