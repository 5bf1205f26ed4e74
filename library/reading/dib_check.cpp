/*
 * Checks a DIB's header before conversion: IsSupportedDib bounds bit count, width and height, and
 * the two size functions give the byte counts the caller's buffers must reach, valid only after
 * IsSupportedDib passes.
 */
#include "reading/dib_check.h"

#include <cstdint>

namespace {

// A negative height, which marks top-down rows in a DIB, fails here.
bool IsGifDimension(int32_t value) { return value >= 1 && value <= MaxGifDimension; }

}  // namespace

bool IsSupportedDib(const uint8_t* dibHeader) {
  const int bitsPerPixel = ReadDibUint16(dibHeader + DibBitCountOffset);
  return (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8) &&
         IsGifDimension(ReadDibInt32(dibHeader + DibWidthOffset)) &&
         IsGifDimension(ReadDibInt32(dibHeader + DibHeightOffset));
}

size_t DibHeaderBytesNeeded(const uint8_t* dibHeader) {
  // 4 bits gives 40 + 4 * 16 = 104 bytes.
  return DibHeaderSize + RgbQuadSize * (size_t{1} << ReadDibUint16(dibHeader + DibBitCountOffset));
}

size_t DibPixelBytesNeeded(const uint8_t* dibHeader) {
  const int bitsPerPixel = ReadDibUint16(dibHeader + DibBitCountOffset);
  const uint64_t stride = DibRowStride(bitsPerPixel, ReadDibInt32(dibHeader + DibWidthOffset));
  // At most 32,768 bytes by 65,535 rows: 64-bit arithmetic, then the size_t test.
  const uint64_t bytes = stride * static_cast<uint32_t>(ReadDibInt32(dibHeader + DibHeightOffset));
  return bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
}
