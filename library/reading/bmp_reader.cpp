#include "reading/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "reading/bmp_headers.h"

namespace {

constexpr uint32_t InfoHeaderSizes[] = {40, 108, 124};  // later versions start with the same 40 bytes

constexpr int DibPlanesOffset = 12;  // biPlanes in the DIB header

void WriteUint32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where the stored colour table ends and where the rows begin, in the file.
struct BmpLayout {
  uint64_t storedEntries;
  uint64_t rowsOffset;
};

BmpLayout LayoutOf(const uint8_t* bmp, int colourCount) {
  const uint32_t biClrUsed = ReadBmpUint32(bmp + BiClrUsedOffset);
  const uint64_t storedEntries = biClrUsed != 0 ? biClrUsed : static_cast<uint32_t>(colourCount);
  const uint64_t tableEnd =
      BmpFileHeaderSize + uint64_t{ReadBmpUint32(bmp + BiSizeOffset)} + storedEntries * RgbQuadSize;
  // bfOffBits pointing into the headers or the table is broken: the rows then follow the table.
  return {storedEntries, std::max<uint64_t>(tableEnd, ReadBmpUint32(bmp + BfOffBitsOffset))};
}

// The files OpenBmp reads: uncompressed, 1, 4 or 8 bits, a 40, 108 or 124-byte header.
ZelStatus ReadClassicBmpInfo(const uint8_t* bmp, size_t bmpSize, ZelBmpInfo& info) {
  if (bmpSize < 2 || bmp[0] != 'B' || bmp[1] != 'M') return ZelNotABitmap;
  if (bmpSize < BmpHeadersSize) return ZelDamagedBitmap;
  const uint32_t biSize = ReadBmpUint32(bmp + BiSizeOffset);
  if (std::find(std::begin(InfoHeaderSizes), std::end(InfoHeaderSizes), biSize) ==
      std::end(InfoHeaderSizes)) {
    return ZelDamagedBitmap;
  }
  if (ReadBmpUint32(bmp + BiCompressionOffset) != 0) return ZelCompressedBitmap;
  const int bitsPerPixel = ReadDibUint16(bmp + BiBitCountOffset);
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return ZelUnsupportedDepth;
  const int32_t width = ReadDibInt32(bmp + BiWidthOffset);
  const int32_t height = ReadDibInt32(bmp + BiHeightOffset);
  if (width <= 0 || height == 0) return ZelDamagedBitmap;
  const int64_t rowCount = height < 0 ? -int64_t{height} : int64_t{height};
  if (width > MaxGifDimension || rowCount > MaxGifDimension) return ZelTooLargeForGif;

  info.width = width;
  info.height = height;
  info.bitsPerPixel = bitsPerPixel;
  info.colourCount = 1 << bitsPerPixel;
  const uint64_t rowsEnd = LayoutOf(bmp, info.colourCount).rowsOffset +
                           uint64_t{DibRowStride(bitsPerPixel, width)} * static_cast<uint64_t>(rowCount);
  info.bytesUsed = rowsEnd > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(rowsEnd);
  return ZelOk;
}

}  // namespace

ZelStatus ReadBmpInfo(const uint8_t* bmp, size_t bmpSize, ZelBmpInfo& info) {
  if (IsClassicBmp(bmp, bmpSize)) return ReadClassicBmpInfo(bmp, bmpSize, info);
  BmpHeaders headers;
  const ZelStatus status = ReadBmpHeaders(bmp, bmpSize, headers);
  if (status != ZelOk) return status;
  info.width = headers.width;
  info.height = headers.height;
  info.bitsPerPixel = headers.bitsPerPixel;
  info.colourCount = IsIndexed(headers) ? 1 << headers.bitsPerPixel : 0;
  // Uncompressed rows end where the header says; a stream's end is known only by reading it.
  const uint64_t rowsEnd =
      headers.rowsOffset + uint64_t{DibRowStride(headers.bitsPerPixel, headers.width)} * RowCount(headers);
  const bool stored = headers.compression == BmpCompression::None ||
                      headers.compression == BmpCompression::BitFields ||
                      headers.compression == BmpCompression::AlphaBitFields;
  info.bytesUsed = !stored || rowsEnd > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(rowsEnd);
  return ZelOk;
}

ZelStatus OpenBmp(const uint8_t* bmp, size_t bmpSize, BmpImage& image) {
  ZelBmpInfo info;
  const ZelStatus status = ReadClassicBmpInfo(bmp, bmpSize, info);
  if (status != ZelOk) return status;

  // The DIB header: size, width, height (its rows bottom-up), one plane, the
  // bit count, every other field 0.
  std::memset(image.dibHeader, 0, sizeof image.dibHeader);
  const int32_t rowCount = info.height < 0 ? -info.height : info.height;
  WriteUint32(image.dibHeader, DibHeaderSize);
  WriteUint32(image.dibHeader + DibWidthOffset, static_cast<uint32_t>(info.width));
  WriteUint32(image.dibHeader + DibHeightOffset, static_cast<uint32_t>(rowCount));
  image.dibHeader[DibPlanesOffset] = 1;
  image.dibHeader[DibBitCountOffset] = static_cast<uint8_t>(info.bitsPerPixel);

  // The table starts after the whole info header; entries past the first
  // 2^bits are not used, bytes past the end of the file stay 0.
  const BmpLayout layout = LayoutOf(bmp, info.colourCount);
  const uint64_t tableOffset = BmpFileHeaderSize + uint64_t{ReadBmpUint32(bmp + BiSizeOffset)};
  const uint64_t tableBytes = std::min<uint64_t>(layout.storedEntries, info.colourCount) * RgbQuadSize;
  if (tableOffset < bmpSize) {
    const auto present = static_cast<size_t>(std::min<uint64_t>(tableBytes, bmpSize - tableOffset));
    std::memcpy(image.dibHeader + DibHeaderSize, bmp + tableOffset, present);
  }

  image.topDown = info.height < 0;
  const bool rowsPresent = layout.rowsOffset < bmpSize;
  image.pixels = rowsPresent ? bmp + layout.rowsOffset : nullptr;
  image.pixelBytes = rowsPresent ? bmpSize - static_cast<size_t>(layout.rowsOffset) : 0;
  return ZelOk;
}

bool IsClassicBmp(const uint8_t* bmp, size_t bmpSize) {
  if (bmpSize < BmpHeadersSize || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const uint32_t biSize = ReadBmpUint32(bmp + BiSizeOffset);
  const int bitsPerPixel = ReadDibUint16(bmp + BiBitCountOffset);
  return std::find(std::begin(InfoHeaderSizes), std::end(InfoHeaderSizes), biSize) !=
             std::end(InfoHeaderSizes) &&
         ReadBmpUint32(bmp + BiCompressionOffset) == 0 &&
         (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8);
}
