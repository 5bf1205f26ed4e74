#include "colours/colour_histogram.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "memory/large_block.h"
#include "memory/allocation.h"

namespace {

constexpr uint32_t ExactUsed = 1u << 24;  // marks a taken slot: colour 0 is black, not empty

// Adds colour to the exact set unless it is there already.
void AddExactColour(ColourHistogram& histogram, uint32_t colour) {
  // Fibonacci hashing: the top bits of the product mix all of the colour's bits.
  uint32_t slot = (colour * 2654435761u) >> (32 - 9);
  while (histogram.exactSlots[slot] != 0) {
    if (histogram.exactSlots[slot] == (colour | ExactUsed)) return;
    slot = (slot + 1) & (ExactSlots - 1);
  }
  if (histogram.exactCount == MaxExactColours) {
    histogram.tooManyColours = true;
    return;
  }
  histogram.exactSlots[slot] = colour | ExactUsed;
  ++histogram.exactCount;
}

}  // namespace

static_assert(ExactSlots == 1 << 9, "the hash gives 9 bits");

constexpr size_t GridBytes = size_t{HistogramCells} * sizeof(HistogramCell);

ColourHistogram* NewColourHistogram() {
  auto* histogram = static_cast<ColourHistogram*>(NewZeroedBytes(1, sizeof(ColourHistogram)));
  if (histogram == nullptr) return nullptr;
  histogram->cells = static_cast<HistogramCell*>(NewLargeBlock(GridBytes));
  if (histogram->cells == nullptr) {
    std::free(histogram);
    return nullptr;
  }
  histogram->cellCount = HistogramCells;
  histogram->cellsInGrid = true;
  return histogram;
}

void FreeColourHistogram(ColourHistogram* histogram) {
  if (histogram == nullptr) return;
  if (histogram->cellsInGrid) {
    FreeLargeBlock(histogram->cells, GridBytes);
  } else {
    std::free(histogram->cells);
  }
  std::free(histogram);
}

void CountRepeatedRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width, int64_t times) {
  for (int32_t x = 0; x < width; ++x, rgba += 4) {
    if (rgba[3] < OpaqueAlpha) {
      histogram.transparentCount += times;
      continue;
    }
    HistogramCell& cell = histogram.cells[HistogramCellOf(rgba[0], rgba[1], rgba[2])];
    cell.count += times;
    cell.red += rgba[0] * times;
    cell.green += rgba[1] * times;
    cell.blue += rgba[2] * times;
    if (!histogram.tooManyColours) AddExactColour(histogram, static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2]);
  }
}

void CountRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width) {
  uint32_t lastColour = ExactUsed;  // no colour yet
  for (int32_t x = 0; x < width; ++x, rgba += 4) {
    if (rgba[3] < OpaqueAlpha) {
      ++histogram.transparentCount;
      continue;
    }
    HistogramCell& cell = histogram.cells[HistogramCellOf(rgba[0], rgba[1], rgba[2])];
    ++cell.count;
    cell.red += rgba[0];
    cell.green += rgba[1];
    cell.blue += rgba[2];
    const uint32_t colour = static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
    if (!histogram.tooManyColours && colour != lastColour) AddExactColour(histogram, colour);
    lastColour = colour;
  }
}

void KeepFilledCells(ColourHistogram& histogram) {
  int kept = 0;
  for (int index = 0; index < histogram.cellCount; ++index) {
    if (histogram.cells[index].count != 0) histogram.cells[kept++] = histogram.cells[index];
  }
  histogram.cellCount = kept;
  // Were the smaller block refused, the grid would still hold the cells.
  const size_t bytes = static_cast<size_t>(std::max(kept, 1)) * sizeof(HistogramCell);
  auto* filled = static_cast<HistogramCell*>(NewBytes(bytes));
  if (filled == nullptr) return;
  std::memcpy(filled, histogram.cells, static_cast<size_t>(kept) * sizeof(HistogramCell));
  FreeLargeBlock(histogram.cells, GridBytes);
  histogram.cells = filled;
  histogram.cellsInGrid = false;
}

void SortedExactColours(const ColourHistogram& histogram, uint32_t* colours) {
  int count = 0;
  for (uint32_t slot : histogram.exactSlots) {
    if (slot != 0) colours[count++] = slot & ~ExactUsed;
  }
  std::sort(colours, colours + count);
}
