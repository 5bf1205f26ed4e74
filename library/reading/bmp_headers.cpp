#include "reading/bmp_headers.h"

#include <algorithm>
#include <iterator>

#include "reading/dib_reader.h"

namespace {

// Offsets from the start of the file, beyond those every header has.
constexpr int MasksOffset = 54;           // red, green, blue, alpha: 4 bytes each
// The OS/2 1 header: 16-bit width, height, planes and bit count.
constexpr int CoreWidthOffset = 18;
constexpr int CoreHeightOffset = 20;
constexpr int CoreBitCountOffset = 24;

constexpr uint32_t CoreHeaderSize = 12;    // OS/2 1, with 3-byte colour table entries
constexpr uint32_t InfoHeaderSize = 40;    // the fields every later header starts with
constexpr uint32_t WindowsHeaderSizes[] = {40, 52, 56, 108, 124};
constexpr uint32_t ClassicHeaderSizes[] = {40, 108, 124};  // BITMAPINFOHEADER, V4, V5
constexpr uint32_t Os2HeaderMinSize = 16;  // OS/2 2 headers end after any field up to 64 bytes
constexpr uint32_t Os2HeaderMaxSize = 64;
constexpr uint32_t CompressionFieldEnd = 20;  // a header this long holds the compression
constexpr uint32_t ClrUsedFieldEnd = 36;      // ... and this long the colour count

constexpr int ValidBitCounts[] = {1, 2, 4, 8, 16, 24, 32, 64};

bool IsWindowsHeader(uint32_t infoSize) {
  return std::find(std::begin(WindowsHeaderSizes), std::end(WindowsHeaderSizes), infoSize) !=
         std::end(WindowsHeaderSizes);
}

// The compression field's values: Windows 0 to 6; OS/2 2 gives 3 and 4 its own meanings.
bool CompressionOf(uint32_t value, bool windows, BmpCompression& compression) {
  constexpr BmpCompression Windows[] = {BmpCompression::None, BmpCompression::Rle8, BmpCompression::Rle4,
                                        BmpCompression::BitFields, BmpCompression::Jpeg, BmpCompression::Png,
                                        BmpCompression::AlphaBitFields};
  constexpr BmpCompression Os2[] = {BmpCompression::None, BmpCompression::Rle8, BmpCompression::Rle4,
                                    BmpCompression::Huffman1D, BmpCompression::Rle24};
  if (windows && value < std::size(Windows)) {
    compression = Windows[value];
    return true;
  }
  if (!windows && value < std::size(Os2)) {
    compression = Os2[value];
    return true;
  }
  return false;
}

// Whether a compression can hold pixels of this many bits.
bool FitsCompression(BmpCompression compression, int bitsPerPixel) {
  switch (compression) {
    case BmpCompression::None: return true;
    case BmpCompression::Rle8: return bitsPerPixel == 8;
    case BmpCompression::Rle4: return bitsPerPixel == 4;
    case BmpCompression::Rle24: return bitsPerPixel == 24;
    case BmpCompression::Huffman1D: return bitsPerPixel == 1;
    case BmpCompression::BitFields:
    case BmpCompression::AlphaBitFields: return bitsPerPixel == 16 || bitsPerPixel == 32;
    case BmpCompression::Jpeg:
    case BmpCompression::Png: return true;
  }
  return false;
}

int MaskCount(BmpCompression compression) {
  return compression == BmpCompression::BitFields ? 3 : compression == BmpCompression::AlphaBitFields ? 4 : 0;
}

}  // namespace

uint32_t ReadBmpUint32(const uint8_t* bytes) { return static_cast<uint32_t>(ReadDibInt32(bytes)); }

namespace {

// The fields every check needs, as stored: the signature, a header of a
// known size, and the bytes to hold its first 40 (or 12) bytes.
ZelStatus ReadBmpFields(const uint8_t* bmp, size_t bmpSize, BmpHeaders& headers) {
  if (bmpSize < 2 || bmp[0] != 'B' || bmp[1] != 'M') return ZelNotABitmap;
  if (bmpSize < BiSizeOffset + 4) return ZelDamagedBitmap;
  const uint32_t infoSize = ReadBmpUint32(bmp + BiSizeOffset);
  const bool core = infoSize == CoreHeaderSize;
  if (!core && !IsWindowsHeader(infoSize) && (infoSize < Os2HeaderMinSize || infoSize > Os2HeaderMaxSize)) {
    return ZelDamagedBitmap;
  }
  if (bmpSize < BmpFileHeaderSize + std::min(infoSize, InfoHeaderSize)) return ZelDamagedBitmap;
  headers.infoSize = infoSize;
  // A field past a short OS/2 2 header reads as 0; an OS/2 1 header has none.
  headers.compressionCode = !core && infoSize >= CompressionFieldEnd ? ReadBmpUint32(bmp + BiCompressionOffset) : 0;
  headers.bitsPerPixel = ReadDibUint16(bmp + (core ? CoreBitCountOffset : BiBitCountOffset));
  headers.width = core ? ReadDibUint16(bmp + CoreWidthOffset) : ReadDibInt32(bmp + BiWidthOffset);
  headers.height = core ? ReadDibUint16(bmp + CoreHeightOffset) : ReadDibInt32(bmp + BiHeightOffset);
  return ZelOk;
}

// The checks of every kind past the fields, and where the table and rows lie.
ZelStatus CompleteBmpHeaders(const uint8_t* bmp, BmpHeaders& headers) {
  const uint32_t infoSize = headers.infoSize;
  const bool core = infoSize == CoreHeaderSize;
  const bool windows = IsWindowsHeader(infoSize);
  headers.compression = BmpCompression::None;
  if (!core && infoSize >= CompressionFieldEnd && !CompressionOf(headers.compressionCode, windows, headers.compression)) {
    return ZelCompressedBitmap;
  }
  const bool embedded =
      headers.compression == BmpCompression::Jpeg || headers.compression == BmpCompression::Png;
  if (!embedded && std::find(std::begin(ValidBitCounts), std::end(ValidBitCounts), headers.bitsPerPixel) ==
                       std::end(ValidBitCounts)) {
    return ZelUnsupportedDepth;
  }
  if (!FitsCompression(headers.compression, headers.bitsPerPixel)) return ZelDamagedBitmap;

  if (headers.width <= 0 || headers.height == 0) return ZelDamagedBitmap;
  const int64_t rowCount = headers.height < 0 ? -int64_t{headers.height} : int64_t{headers.height};
  if (headers.width > MaxGifDimension || rowCount > MaxGifDimension) return ZelTooLargeForGif;
  // Run-length and fax streams run from the bottom row up, always.
  const bool streamed =
      headers.compression == BmpCompression::Rle8 || headers.compression == BmpCompression::Rle4 ||
      headers.compression == BmpCompression::Rle24 || headers.compression == BmpCompression::Huffman1D;
  if (streamed && headers.height < 0) return ZelDamagedBitmap;

  // The masks follow a 40-byte header, or fill the fields of a longer one; the table follows both.
  headers.entrySize = core ? 3 : 4;
  headers.masksOffset = MasksOffset;
  const int maskCount = MaskCount(headers.compression);
  headers.tableOffset = BmpFileHeaderSize + uint64_t{infoSize};
  if (maskCount > 0) {
    headers.tableOffset = std::max<uint64_t>(headers.tableOffset, MasksOffset + 4 * maskCount);
  }
  const uint64_t fullTable = IsIndexed(headers) ? uint64_t{1} << headers.bitsPerPixel : 0;
  const uint64_t bfOffBits = ReadBmpUint32(bmp + BfOffBitsOffset);
  if (!core && infoSize >= ClrUsedFieldEnd) {
    const uint32_t clrUsed = ReadBmpUint32(bmp + BiClrUsedOffset);
    headers.storedEntries = clrUsed != 0 ? clrUsed : fullTable;
  } else {
    // No colour count: the table runs up to the pixel data, a full table at most.
    const bool tableCut =
        bfOffBits > headers.tableOffset && bfOffBits < headers.tableOffset + fullTable * headers.entrySize;
    headers.storedEntries = tableCut ? (bfOffBits - headers.tableOffset) / headers.entrySize : fullTable;
  }
  const uint64_t tableEnd = headers.tableOffset + headers.storedEntries * headers.entrySize;
  // bfOffBits pointing into the headers or the table is broken: the pixels then follow the table.
  headers.rowsOffset = std::max(tableEnd, bfOffBits);
  return ZelOk;
}

// What keeps a file from being of the classic kinds, in this order.
ZelStatus ClassicRefusal(const BmpHeaders& headers) {
  if (std::find(std::begin(ClassicHeaderSizes), std::end(ClassicHeaderSizes), headers.infoSize) ==
      std::end(ClassicHeaderSizes)) {
    return ZelDamagedBitmap;
  }
  if (headers.compressionCode != 0) return ZelCompressedBitmap;
  const int bits = headers.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8) return ZelUnsupportedDepth;
  return ZelOk;
}

}  // namespace

ZelStatus ReadBmpHeaders(const uint8_t* bmp, size_t bmpSize, BmpHeaders& headers) {
  const ZelStatus status = ReadBmpFields(bmp, bmpSize, headers);
  return status != ZelOk ? status : CompleteBmpHeaders(bmp, headers);
}

ZelStatus ReadClassicBmpHeaders(const uint8_t* bmp, size_t bmpSize, BmpHeaders& headers) {
  ZelStatus status = ReadBmpFields(bmp, bmpSize, headers);
  if (status == ZelOk) status = ClassicRefusal(headers);
  return status != ZelOk ? status : CompleteBmpHeaders(bmp, headers);
}

bool IsClassicBmp(const BmpHeaders& headers) { return ClassicRefusal(headers) == ZelOk; }

size_t BmpBytesUsed(const BmpHeaders& headers) {
  // Uncompressed rows end where the header says; a stream's end is known only by reading it.
  const uint64_t rowsEnd =
      headers.rowsOffset + uint64_t{DibRowStride(headers.bitsPerPixel, headers.width)} * RowCount(headers);
  const bool stored = headers.compression == BmpCompression::None ||
                      headers.compression == BmpCompression::BitFields ||
                      headers.compression == BmpCompression::AlphaBitFields;
  return !stored || rowsEnd > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(rowsEnd);
}
