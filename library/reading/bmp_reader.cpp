#include "reading/bmp_reader.h"

#include <algorithm>
#include <cstring>

#include "reading/bmp_headers.h"

namespace {

constexpr int DibPlanesOffset = 12;  // biPlanes in the DIB header

void WriteUint32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

ZelStatus ReadBmpInfo(const uint8_t* bmp, size_t bmpSize, ZelBmpInfo& info) {
  BmpHeaders headers;
  const ZelStatus status = ReadBmpHeaders(bmp, bmpSize, headers);
  if (status != ZelOk) return status;
  info.width = headers.width;
  info.height = headers.height;
  info.bitsPerPixel = headers.bitsPerPixel;
  info.colourCount = IsIndexed(headers) ? 1 << headers.bitsPerPixel : 0;
  info.bytesUsed = BmpBytesUsed(headers);
  return ZelOk;
}

ZelStatus OpenBmp(const uint8_t* bmp, size_t bmpSize, BmpImage& image) {
  BmpHeaders headers;
  const ZelStatus status = ReadClassicBmpHeaders(bmp, bmpSize, headers);
  if (status != ZelOk) return status;

  // The DIB header: size, width, height (its rows bottom-up), one plane, the
  // bit count, every other field 0.
  std::memset(image.dibHeader, 0, sizeof image.dibHeader);
  const int colourCount = 1 << headers.bitsPerPixel;
  WriteUint32(image.dibHeader, DibHeaderSize);
  WriteUint32(image.dibHeader + DibWidthOffset, static_cast<uint32_t>(headers.width));
  WriteUint32(image.dibHeader + DibHeightOffset, static_cast<uint32_t>(RowCount(headers)));
  image.dibHeader[DibPlanesOffset] = 1;
  image.dibHeader[DibBitCountOffset] = static_cast<uint8_t>(headers.bitsPerPixel);

  // The table starts after the whole info header; entries past the first
  // 2^bits are not used, bytes past the end of the file stay 0.
  const uint64_t tableBytes = std::min<uint64_t>(headers.storedEntries, colourCount) * RgbQuadSize;
  if (headers.tableOffset < bmpSize) {
    const auto present = static_cast<size_t>(std::min<uint64_t>(tableBytes, bmpSize - headers.tableOffset));
    std::memcpy(image.dibHeader + DibHeaderSize, bmp + headers.tableOffset, present);
  }

  image.topDown = headers.height < 0;
  const bool rowsPresent = headers.rowsOffset < bmpSize;
  image.pixels = rowsPresent ? bmp + headers.rowsOffset : nullptr;
  image.pixelBytes = rowsPresent ? bmpSize - static_cast<size_t>(headers.rowsOffset) : 0;
  return ZelOk;
}
