#include "reading/dib_reader.h"

#include <array>
#include <cstring>

namespace {

// The eight pixels of a 1-bit byte, the leftmost from bit 7.
constexpr std::array<std::array<uint8_t, 8>, 256> OneBitPixels = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int i = 0; i < 8; ++i) table[byte][i] = static_cast<uint8_t>((byte >> (7 - i)) & 1);
  }
  return table;
}();

// The two pixels of a 4-bit byte, the leftmost from the high nibble.
constexpr std::array<std::array<uint8_t, 2>, 256> FourBitPixels = [] {
  std::array<std::array<uint8_t, 2>, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte][0] = static_cast<uint8_t>(byte >> 4);
    table[byte][1] = static_cast<uint8_t>(byte & 0x0F);
  }
  return table;
}();

}  // namespace

DibSource PrepareDibSource(const uint8_t* dibHeader, const uint8_t* dibPixels) {
  DibSource dib;
  dib.width = ReadDibInt32(dibHeader + DibWidthOffset);
  dib.height = ReadDibInt32(dibHeader + DibHeightOffset);
  dib.bitsPerPixel = ReadDibUint16(dibHeader + DibBitCountOffset);
  dib.rowStride = static_cast<int32_t>(DibRowStride(dib.bitsPerPixel, dib.width));
  dib.pixels = dibPixels;
  return dib;
}

const uint8_t* ReadPackedDibRow(const DibSource& dib, int y, uint8_t* rowBuffer) {
  // All zeros, so missing rows of every depth read as index 0. Not const:
  // zeroed storage takes no bytes in the WebAssembly module, constant data does.
  static uint8_t ZeroRow[UnpackedRowSize];

  // Below 2^32 for every row of a 65535 x 65535 image: exact with a 32-bit size_t.
  const auto rowIndex = static_cast<size_t>(dib.topDown ? y : dib.height - 1 - y);
  const size_t offset = rowIndex * static_cast<uint32_t>(dib.rowStride);
  const size_t packedBytes = PackedRowBytes(dib);
  if (offset >= dib.pixelBytes) return ZeroRow;
  const uint8_t* row = dib.pixels + offset;
  if (dib.pixelBytes - offset >= packedBytes) return row;
  // The file ends inside this row: what is there, then zeros.
  uint8_t* partial = rowBuffer + UnpackedRowSize;
  const size_t present = dib.pixelBytes - offset;
  std::memcpy(partial, row, present);
  std::memset(partial + present, 0, packedBytes - present);
  return partial;
}

const uint8_t* ReadDibRow(const DibSource& dib, int y, uint8_t* rowBuffer) {
  const uint8_t* row = ReadPackedDibRow(dib, y, rowBuffer);
  if (dib.bitsPerPixel == 8) return row;
  const size_t packedBytes = PackedRowBytes(dib);
  if (dib.bitsPerPixel == 4) {
    // The last byte may hold a padding nibble.
    for (size_t i = 0; i < packedBytes; ++i) {
      std::memcpy(rowBuffer + 2 * i, FourBitPixels[row[i]].data(), 2);
    }
  } else {
    for (size_t i = 0; i < packedBytes; ++i) {
      std::memcpy(rowBuffer + 8 * i, OneBitPixels[row[i]].data(), 8);
    }
  }
  return rowBuffer;
}
