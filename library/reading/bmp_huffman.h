// Huffman 1D (OS/2 2): each row of a 1-bit picture as alternating runs of
// white and black, starting with white, in the modified Huffman codes of
// group 3 fax (ITU-T T.4), most significant bit first, with optional
// end-of-line codes. One pass at open notes the bit where each row begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

// White runs are colour index 0 and black runs index 1, as a fax's bits
// are 0 for white; the colour table says what the two look like.
constexpr uint8_t FaxWhiteIndex = 0;
constexpr uint8_t FaxBlackIndex = 1;

constexpr uint64_t NoFaxCodes = UINT64_MAX;

struct FaxRows {
  const uint8_t* stream;  // from the pixel data's start to the end of the file
  size_t streamSize;
  int32_t width;
  int32_t rowCount;
  uint64_t* starts;       // rowCount bit offsets, bottom row first, or NoFaxCodes past the stream's end
  int32_t rowsFound;      // rows, bottom first, that decode whole before the stream ends or fails
};

// ZelOk and rows (released by FreeFaxRows), or ZelOutOfMemory.
ZelStatus IndexFaxRows(const uint8_t* stream, size_t streamSize, int32_t width, int32_t rowCount,
                       FaxRows& rows);
// Stored row fileRow (0 = bottom): width indices; the pixels past a code
// that is not valid, or past the stream's end, are 0.
void ReadFaxRow(const FaxRows& rows, int32_t fileRow, uint8_t* row);
void FreeFaxRows(FaxRows& rows);
