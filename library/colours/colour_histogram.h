// How many pixels fall in each cell of a 64 x 64 x 64 grid over RGB (the top
// six bits of each channel), with the sums of their full 8-bit values, and
// the picture's distinct colours while there are few enough to keep them all.
#pragma once

#include <cstdint>

constexpr int HistogramBits = 6;                          // per channel
constexpr int HistogramShift = 8 - HistogramBits;
constexpr int HistogramCells = 1 << (3 * HistogramBits);  // 262144
constexpr int MaxExactColours = 256;
constexpr int ExactSlots = 512;                           // open addressing, at most half full

struct HistogramCell {
  uint64_t red;    // sums of the cell's pixels' values
  uint64_t green;
  uint64_t blue;
  uint32_t count;  // a 65535 x 65535 picture of one colour still fits
};

struct ColourHistogram {
  HistogramCell cells[HistogramCells];
  uint64_t transparentCount;
  // The distinct opaque colours as 0xRRGGBB | ExactUsed, until a colour
  // beyond MaxExactColours is seen.
  uint32_t exactSlots[ExactSlots];
  int exactCount;
  bool tooManyColours;
};

constexpr uint8_t OpaqueAlpha = 128;  // alpha from here up is opaque

// Null when memory runs out; released with free.
ColourHistogram* NewColourHistogram();
// A row of width RGBA pixels.
void CountRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width);
// The distinct opaque colours, 0xRRGGBB ascending; exactCount of them.
void SortedExactColours(const ColourHistogram& histogram, uint32_t* colours);

inline int HistogramCellOf(int red, int green, int blue) {
  return (red >> HistogramShift) << (2 * HistogramBits) |
         (green >> HistogramShift) << HistogramBits | (blue >> HistogramShift);
}
