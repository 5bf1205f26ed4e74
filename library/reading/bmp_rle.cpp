#include "reading/bmp_rle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A code is two bytes: a count of 1..255 repeats what follows; a count of
// 0 is an escape, whose second byte is one of these or a literal run length.
constexpr uint8_t EndOfLine = 0;
constexpr uint8_t EndOfBitmap = 1;
constexpr uint8_t Delta = 2;  // two more bytes: columns right, rows up
constexpr size_t CodeBytes = 2;
constexpr size_t DeltaBytes = 4;

// Bytes of the pixel value an encoded run repeats.
size_t RunValueBytes(BmpCompression kind) { return kind == BmpCompression::Rle24 ? 3 : 1; }

// Bytes of a literal run of count pixels, padded to a 16-bit boundary.
size_t LiteralBytes(BmpCompression kind, size_t count) {
  const size_t bytes = kind == BmpCompression::Rle8   ? count
                       : kind == BmpCompression::Rle4 ? (count + 1) / 2
                                                      : 3 * count;
  return (bytes + 1) & ~size_t{1};
}

// The size of the code at offset (encoded run, end of line, end of bitmap,
// delta or literal run), or 0 when the stream ends inside it.
size_t CodeSize(const RleRows& rows, size_t offset) {
  const size_t left = rows.streamSize - offset;
  if (left < CodeBytes) return 0;
  const uint8_t count = rows.stream[offset];
  const uint8_t escape = rows.stream[offset + 1];
  size_t size = CodeBytes;
  if (count != 0) {
    size = 1 + RunValueBytes(rows.kind);
  } else if (escape == Delta) {
    size = DeltaBytes;
  } else if (escape > Delta) {
    size = CodeBytes + LiteralBytes(rows.kind, escape);
  }
  return size <= left ? size : 0;
}

}  // namespace

ZelStatus IndexRleRows(const uint8_t* stream, size_t streamSize, BmpCompression kind, int32_t width,
                       int32_t rowCount, RleRows& rows) {
  rows = RleRows{stream, streamSize, kind, width, rowCount, nullptr, true, rowCount};
  rows.starts = static_cast<RleRowStart*>(std::malloc(sizeof(RleRowStart) * static_cast<size_t>(rowCount)));
  if (rows.starts == nullptr) return ZelOutOfMemory;
  for (int32_t r = 0; r < rowCount; ++r) rows.starts[r] = RleRowStart{NoRleCodes, 0};

  int32_t row = 0;
  int32_t column = 0;  // held at width at most: columns only grow within a row
  size_t offset = 0;
  rows.starts[0] = RleRowStart{0, 0};
  while (row < rowCount) {
    const size_t size = stream == nullptr ? 0 : CodeSize(rows, offset);
    if (size == 0) {
      // The stream ends inside a row: it is found whole only if every pixel came.
      rows.rowsFound = column < width ? row : row + 1;
      break;
    }
    const uint8_t count = stream[offset];
    const uint8_t escape = stream[offset + 1];
    offset += size;
    if (count != 0 || escape > Delta) {
      column = std::min(width, column + (count != 0 ? count : escape));
      continue;
    }
    if (escape == EndOfBitmap) break;
    int32_t rowsUp = 1;
    if (escape == Delta) {
      const uint8_t right = stream[offset - 2];
      rowsUp = stream[offset - 1];
      // Skipped: the pixels passed over, the rest of the row left, the rows jumped.
      if (right != 0 || rowsUp > 1 || (rowsUp == 1 && column < width)) rows.allPixelsSet = false;
      column = std::min(width, column + right);
      if (rowsUp == 0) continue;
    } else {
      if (column < width) rows.allPixelsSet = false;
      column = 0;
    }
    row += rowsUp;
    if (row < rowCount) rows.starts[row] = RleRowStart{offset, column};
  }
  if (row < rowCount) rows.allPixelsSet = false;
  return ZelOk;
}

void ReadRleRow(const RleRows& rows, int32_t fileRow, uint8_t* row) {
  const size_t pixelBytes = rows.kind == BmpCompression::Rle24 ? 4 : 1;
  std::memset(row, 0, pixelBytes * static_cast<size_t>(rows.width));
  const RleRowStart start = rows.starts[fileRow];
  if (start.offset == NoRleCodes) return;
  size_t offset = start.offset;
  int32_t x = start.column;
  for (;;) {
    const size_t size = CodeSize(rows, offset);
    if (size == 0) return;
    const uint8_t* code = rows.stream + offset;
    offset += size;
    const bool encoded = code[0] != 0;
    if (!encoded && code[1] == Delta) {
      if (code[3] != 0) return;  // the rest of this row is skipped
      x = std::min(rows.width, x + code[2]);
      continue;
    }
    if (!encoded && (code[1] == EndOfLine || code[1] == EndOfBitmap)) return;
    // An encoded run repeats one value; a literal run gives its values in
    // turn. RLE4 values are nibbles, the high one first.
    const int32_t end = std::min(rows.width, x + (encoded ? code[0] : code[1]));
    const uint8_t* values = code + (encoded ? 1 : CodeBytes);
    for (size_t i = 0; x < end; ++x, ++i) {
      switch (rows.kind) {
        case BmpCompression::Rle8: row[x] = values[encoded ? 0 : i]; break;
        case BmpCompression::Rle4: {
          const uint8_t pair = values[encoded ? 0 : i / 2];
          row[x] = (i & 1) == 0 ? pair >> 4 : pair & 0x0F;
          break;
        }
        default: {
          const uint8_t* bgr = values + (encoded ? 0 : 3 * i);
          uint8_t* out = row + 4 * static_cast<size_t>(x);
          out[0] = bgr[2];
          out[1] = bgr[1];
          out[2] = bgr[0];
          out[3] = 255;
        }
      }
    }
  }
}

void FreeRleRows(RleRows& rows) {
  std::free(rows.starts);
  rows.starts = nullptr;
}
