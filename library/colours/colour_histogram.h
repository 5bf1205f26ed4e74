// How many pixels fall in each cell of a 64 x 64 x 64 grid over RGB (the top
// six bits of each channel), with the sums of their full 8-bit values, and
// the picture's distinct colours while there are few enough to keep them all.
// The cells are laid out as Wu's cut wants its moments, with an empty border
// plane at index 0 of each axis, so that the cut works in them in place and
// no second table of 11 MB is needed beside them.
#pragma once

#include <cstdint>

constexpr int HistogramBits = 6;                          // per channel
constexpr int HistogramShift = 8 - HistogramBits;
constexpr int HistogramSide = (1 << HistogramBits) + 1;   // 65: index 0 is the empty border
constexpr int HistogramCells = HistogramSide * HistogramSide * HistogramSide;
constexpr int MaxExactColours = 256;
constexpr int ExactSlots = 512;                           // open addressing, at most half full

// Sums over the cell's pixels. Signed 64 bits hold them even summed over the
// whole grid: 2^32 pixels, values 2^40, squares 2^58.
struct HistogramCell {
  int64_t count;
  int64_t red;
  int64_t green;
  int64_t blue;
  int64_t squares;  // 256 * sum of red^2 + green^2 + blue^2 at the cell's mean: Wu's cut sets it
};

struct ColourHistogram {
  // The grid's HistogramCells; after KeepFilledCells, only those with pixels.
  HistogramCell* cells;
  int cellCount;
  bool cellsInGrid;  // cells is still the whole grid's block
  uint64_t transparentCount;
  // The distinct opaque colours as 0xRRGGBB | ExactUsed, until a colour
  // beyond MaxExactColours is seen.
  uint32_t exactSlots[ExactSlots];
  int exactCount;
  bool tooManyColours;
};

constexpr uint8_t OpaqueAlpha = 128;  // alpha from here up is opaque

// Null when memory runs out.
ColourHistogram* NewColourHistogram();
void FreeColourHistogram(ColourHistogram* histogram);
// A row of width RGBA pixels.
void CountRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width);
// A row that stands for times rows alike: each pixel counted times times.
void CountRepeatedRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width, int64_t times);
// The distinct opaque colours, 0xRRGGBB ascending; exactCount of them.
void SortedExactColours(const ColourHistogram& histogram, uint32_t* colours);
// The cells with pixels moved to the front in grid order, and the memory of
// the rest given back: once Wu's cut is done with the grid, k-means needs only
// these.
void KeepFilledCells(ColourHistogram& histogram);

// The cell at grid indices 0 .. 64 on each axis (0 the border).
inline int HistogramIndex(int red, int green, int blue) {
  return (red * HistogramSide + green) * HistogramSide + blue;
}

// The cell of an 8-bit colour: one step in from the border.
inline int HistogramCellOf(int red, int green, int blue) {
  return HistogramIndex((red >> HistogramShift) + 1, (green >> HistogramShift) + 1,
                        (blue >> HistogramShift) + 1);
}
