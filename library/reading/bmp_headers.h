// What the headers of any BMP file say: the layout every kind of file shares
// (sizes, bit count, compression, where the colour table and the pixel data
// lie), read from the file header and the first 40 bytes of the info header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

// Offsets from the start of a BMP file: the file header, then the fields the
// 40-byte info header and every later one start with.
constexpr int BmpFileHeaderSize = 14;  // BITMAPFILEHEADER; the info header follows it
constexpr int BfOffBitsOffset = 10;
constexpr int BiSizeOffset = 14;
constexpr int BiWidthOffset = 18;
constexpr int BiHeightOffset = 22;
constexpr int BiBitCountOffset = 28;
constexpr int BiCompressionOffset = 30;
constexpr int BiClrUsedOffset = 46;

enum class BmpCompression {
  None,          // rows as stored: indices, or 16, 24, 32, 64-bit pixels
  Rle8,
  Rle4,
  Rle24,         // OS/2 2 only
  Huffman1D,     // OS/2 2 only: fax runs, 1 bit per pixel
  BitFields,     // 16 or 32-bit pixels with masks for red, green, blue
  AlphaBitFields,  // as BitFields with an alpha mask as well
  Jpeg,
  Png,
};

struct BmpHeaders {
  uint32_t infoSize;       // bytes of the info header: 12, 16 to 64, 108 or 124
  uint32_t compressionCode;  // the compression field as stored; 0 where the header has none
  int32_t width;           // 1 to 65535
  int32_t height;          // as stored: negative when the top row comes first
  int bitsPerPixel;        // as stored
  BmpCompression compression;
  int entrySize;           // bytes per colour table entry: 3 (OS/2 1) or 4
  uint64_t masksOffset;    // where the bit field masks lie in the file, when the compression has them
  uint64_t tableOffset;    // the colour table's start in the file
  uint64_t storedEntries;  // entries the table holds, whatever the bit count uses
  uint64_t rowsOffset;     // where the pixel data begins, past the table
};

inline int32_t RowCount(const BmpHeaders& headers) {
  return headers.height < 0 ? -headers.height : headers.height;
}
// Pictures of 1, 2, 4 and 8 bits are indices into the colour table.
inline bool IsIndexed(const BmpHeaders& headers) {
  return headers.bitsPerPixel <= 8 && headers.compression != BmpCompression::Jpeg &&
         headers.compression != BmpCompression::Png;
}

// The one reading of a BMP file's headers. ZelOk and headers, or the
// refusal: ZelNotABitmap, ZelDamagedBitmap (cut short, an unknown header
// size, a bit count the compression cannot have, width <= 0, height 0, a
// compressed picture stored top row first), ZelCompressedBitmap (an unknown
// compression), ZelUnsupportedDepth, ZelTooLargeForGif. Reads no byte past
// bmpSize nor past offset 54.
ZelStatus ReadBmpHeaders(const uint8_t* bmp, size_t bmpSize, BmpHeaders& headers);

// The classic kinds, which ZELCONV has always converted and whose rows the
// library reads where they lie: a 40-, 108- or 124-byte info header, no
// compression, 1, 4 or 8 bits per pixel.
bool IsClassicBmp(const BmpHeaders& headers);
// ReadBmpHeaders for a program that takes only the classic kinds: once the
// fields are there, a file of another kind is refused for what it is, in
// this order: ZelDamagedBitmap (another header size), ZelCompressedBitmap
// (any compression), ZelUnsupportedDepth (another bit count); the other
// checks follow.
ZelStatus ReadClassicBmpHeaders(const uint8_t* bmp, size_t bmpSize, BmpHeaders& headers);

// No byte of the file past this many is read by a conversion: where
// uncompressed rows end, SIZE_MAX for a stream (known only by reading it).
size_t BmpBytesUsed(const BmpHeaders& headers);

uint32_t ReadBmpUint32(const uint8_t* bytes);
