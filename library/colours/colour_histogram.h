// How many pixels fall in each cell of a grid over RGB, with the sums of their
// full 8-bit values, and the picture's distinct colours while there are few
// enough to keep them all. Only the cells met are kept: a hash of the cells'
// positions finds them, and the work grows with the picture's pixels and
// colours, never with the grid. The grid is 64 x 64 x 64 (the top six bits of
// each channel), or each colour its own cell for pictures whose colours crowd
// into fewer cells than the palette has entries.
#pragma once

#include <cstdint>

constexpr int CoarseCellShift = 2;  // 64 levels a channel: a cell is 4 levels wide
constexpr int FineCellShift = 0;    // a cell is one colour
constexpr int MaxExactColours = 256;
constexpr int ExactSlots = 512;     // open addressing, at most half full

// Sums over the cell's pixels. Signed 64 bits hold them even summed over
// every cell: 2^32 pixels, values 2^40, squares 2^58.
struct HistogramCell {
  int64_t count;
  int64_t red;
  int64_t green;
  int64_t blue;
  int64_t squares;    // 256 * sum of red^2 + green^2 + blue^2 at the cell's mean: Wu's cut sets it
  uint32_t position;  // the cell's place in the grid: (red << 2 * bits | green << bits | blue) in cells
  int32_t entry;      // the palette entry it joined: its box's from Wu's cut, then k-means'
};

struct ColourHistogram {
  int cellShift;            // a cell is 1 << cellShift levels wide on each axis
  // The cells met, cellCount of them, in no particular order; while a large
  // picture is counted, every cell of the grid by position.
  HistogramCell* cells;
  int cellCount;
  int cellRoom;
  bool cellsByPosition;
  uint32_t* slots;          // the hash of positions: cell + 1, or 0 for none
  uint32_t slotMask;
  int slotBits;
  uint64_t transparentCount;
  // The distinct opaque colours as 0xRRGGBB | ExactUsed, until a colour
  // beyond MaxExactColours is seen.
  uint32_t exactSlots[ExactSlots];
  int exactCount;
  bool tooManyColours;
};

constexpr uint8_t OpaqueAlpha = 128;  // alpha from here up is opaque

// cellShift is CoarseCellShift or FineCellShift. Room for the cells of
// pixelCount pixels, at most; null when memory runs out.
ColourHistogram* NewColourHistogram(int cellShift, uint64_t pixelCount);
void FreeColourHistogram(ColourHistogram* histogram);
// A row of width RGBA pixels.
void CountRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width);
// A row that stands for times rows alike: each pixel counted times times.
void CountRepeatedRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width, int64_t times);
// The distinct opaque colours, 0xRRGGBB ascending; exactCount of them.
void SortedExactColours(const ColourHistogram& histogram, uint32_t* colours);
// After the last row: the hash given back, or the cells met moved to the front.
void EndCounting(ColourHistogram& histogram);

// Cells along each axis of the grid: 1 << GridBits(cellShift).
inline int GridBits(int cellShift) { return 8 - cellShift; }

// A cell's coordinate on axis 0 (red), 1 (green) or 2 (blue).
inline int CellCoordinate(const HistogramCell& cell, int axis, int bits) {
  return static_cast<int>(cell.position >> ((2 - axis) * bits)) & ((1 << bits) - 1);
}
