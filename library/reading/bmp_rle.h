// RLE8, RLE4 and RLE24 streams read a row at a time. One pass at open
// notes where each row's codes begin and at which column (a delta can start
// a row part way along), so that any row decodes on its own from there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "reading/bmp_headers.h"

// Where a row's codes begin in the stream, or NoRleCodes for a row the
// stream never reaches (skipped by a delta, past an early end).
struct RleRowStart {
  size_t offset;
  int32_t column;  // 0 .. width
};
constexpr size_t NoRleCodes = SIZE_MAX;

struct RleRows {
  const uint8_t* stream;  // from the pixel data's start to the end of the file
  size_t streamSize;
  BmpCompression kind;    // Rle8, Rle4 or Rle24
  int32_t width;
  int32_t rowCount;
  RleRowStart* starts;    // rowCount entries, bottom row first
  bool allPixelsSet;      // no delta, early end of line or early end leaves a pixel unset
  int32_t rowsFound;      // rows, bottom first, the stream reaches the end of (an end of bitmap
                          // code, or the last row passed, counts as every row); fewer when it is
                          // cut short
};

// ZelOk and rows (released by FreeRleRows), or ZelOutOfMemory.
ZelStatus IndexRleRows(const uint8_t* stream, size_t streamSize, BmpCompression kind, int32_t width,
                       int32_t rowCount, RleRows& rows);
// Stored row fileRow (0 = bottom): width indices, or width * 4 bytes of RGBA
// for RLE24. Pixels the stream does not set are 0.
void ReadRleRow(const RleRows& rows, int32_t fileRow, uint8_t* row);
void FreeRleRows(RleRows& rows);
