#include "colours/colour_histogram.h"

#include <algorithm>
#include <cstdlib>

#include "memory/allocation.h"

namespace {

constexpr uint32_t ExactUsed = 1u << 24;  // marks a taken slot: colour 0 is black, not empty
constexpr uint32_t FibonacciMultiplier = 2654435761u;  // its top bits mix all of a key's bits
constexpr uint32_t NoPosition = 1u << 24;  // no cell yet: a position has 24 bits

// Adds colour to the exact set unless it is there already.
void AddExactColour(ColourHistogram& histogram, uint32_t colour) {
  uint32_t slot = (colour * FibonacciMultiplier) >> (32 - 9);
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

HistogramCell& AddCell(ColourHistogram& histogram, uint32_t& slot, uint32_t position) {
  HistogramCell& cell = histogram.cells[histogram.cellCount++];
  slot = static_cast<uint32_t>(histogram.cellCount);
  cell = HistogramCell{};
  cell.position = position;
  return cell;
}

// The cell at position, added empty when it is new.
HistogramCell& CellAt(ColourHistogram& histogram, uint32_t position) {
  if (histogram.cellsByPosition) return histogram.cells[position];
  uint32_t slot = (position * FibonacciMultiplier) >> (32 - histogram.slotBits);
  while (histogram.slots[slot] != 0) {
    HistogramCell& cell = histogram.cells[histogram.slots[slot] - 1];
    if (cell.position == position) return cell;
    slot = (slot + 1) & histogram.slotMask;
  }
  return AddCell(histogram, histogram.slots[slot], position);
}

}  // namespace

static_assert(ExactSlots == 1 << 9, "the hash gives 9 bits");

ColourHistogram* NewColourHistogram(int cellShift, uint64_t pixelCount) {
  auto* histogram = static_cast<ColourHistogram*>(NewZeroedBytes(1, sizeof(ColourHistogram)));
  if (histogram == nullptr) return nullptr;
  histogram->cellShift = cellShift;
  const uint64_t gridCells = uint64_t{1} << (3 * GridBits(cellShift));
  const uint64_t room = std::max<uint64_t>(1, std::min(pixelCount, gridCells));
  histogram->cellRoom = static_cast<int>(room);
  // A cell for each position of the grid when the picture has as many
  // pixels: no search. Else a hash of twice the room or more, so that a
  // search meets few taken slots.
  histogram->cellsByPosition = room == gridCells;
  if (histogram->cellsByPosition) {
    histogram->cells = static_cast<HistogramCell*>(NewZeroedBytes(static_cast<size_t>(room), sizeof(HistogramCell)));
    if (histogram->cells != nullptr) return histogram;
    FreeColourHistogram(histogram);
    return nullptr;
  }
  histogram->slotBits = 1;
  while ((uint64_t{1} << histogram->slotBits) < 2 * room) ++histogram->slotBits;
  histogram->slotMask = (1u << histogram->slotBits) - 1;
  const size_t slotCount = size_t{1} << histogram->slotBits;
  histogram->slots = static_cast<uint32_t*>(NewZeroedBytes(slotCount, sizeof(uint32_t)));
  histogram->cells = static_cast<HistogramCell*>(NewBytes(static_cast<size_t>(room) * sizeof(HistogramCell)));
  if (histogram->slots == nullptr || histogram->cells == nullptr) {
    FreeColourHistogram(histogram);
    return nullptr;
  }
  return histogram;
}

void FreeColourHistogram(ColourHistogram* histogram) {
  if (histogram == nullptr) return;
  std::free(histogram->slots);
  std::free(histogram->cells);
  std::free(histogram);
}

void EndCounting(ColourHistogram& histogram) {
  std::free(histogram.slots);
  histogram.slots = nullptr;
  if (!histogram.cellsByPosition) return;
  int kept = 0;
  for (int position = 0; position < histogram.cellRoom; ++position) {
    if (histogram.cells[position].count == 0) continue;
    histogram.cells[kept] = histogram.cells[position];
    histogram.cells[kept++].position = static_cast<uint32_t>(position);
  }
  histogram.cellCount = kept;
  histogram.cellsByPosition = false;
  // The rest of the grid's memory given back; were it refused, the block stays as it is.
  const size_t bytes = static_cast<size_t>(std::max(kept, 1)) * sizeof(HistogramCell);
  if (auto* fitted = static_cast<HistogramCell*>(ResizeBytes(histogram.cells, bytes))) histogram.cells = fitted;
}

namespace {

// The grid's cell width is known to the loop: the shifts are constants.
template <int CellShift>
void CountPixels(ColourHistogram& histogram, const uint8_t* rgba, int32_t width, int64_t times) {
  constexpr int Bits = 8 - CellShift;
  uint32_t lastColour = ExactUsed;  // no colour yet
  uint32_t lastPosition = NoPosition;
  HistogramCell* cell = nullptr;
  for (int32_t x = 0; x < width; ++x, rgba += 4) {
    if (rgba[3] < OpaqueAlpha) {
      histogram.transparentCount += static_cast<uint64_t>(times);
      continue;
    }
    // Read before the sums are stored, which the compiler must assume may change the row.
    const uint32_t red = rgba[0];
    const uint32_t green = rgba[1];
    const uint32_t blue = rgba[2];
    const uint32_t position = (red >> CellShift) << (2 * Bits) | (green >> CellShift) << Bits | blue >> CellShift;
    // Neighbours often share a cell: the hash is searched only when it changes.
    if (position != lastPosition) {
      cell = &CellAt(histogram, position);
      lastPosition = position;
    }
    cell->count += times;
    cell->red += red * times;
    cell->green += green * times;
    cell->blue += blue * times;
    if (histogram.tooManyColours) continue;
    const uint32_t colour = red << 16 | green << 8 | blue;
    if (colour != lastColour) AddExactColour(histogram, colour);
    lastColour = colour;
  }
}

}  // namespace

void CountRepeatedRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width, int64_t times) {
  if (histogram.cellShift == CoarseCellShift) {
    CountPixels<CoarseCellShift>(histogram, rgba, width, times);
  } else {
    CountPixels<FineCellShift>(histogram, rgba, width, times);
  }
}

void CountRow(ColourHistogram& histogram, const uint8_t* rgba, int32_t width) {
  CountRepeatedRow(histogram, rgba, width, 1);
}

void SortedExactColours(const ColourHistogram& histogram, uint32_t* colours) {
  int count = 0;
  for (uint32_t slot : histogram.exactSlots) {
    if (slot != 0) colours[count++] = slot & ~ExactUsed;
  }
  std::sort(colours, colours + count);
}
