// ChoosePalette: the picture's own colours when they fit, else Wu's cut
// refined by k-means.
#include <algorithm>
#include <cstdlib>

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"
#include "colours/palette_refinement.h"
#include "colours/wu_cut.h"
#include "memory/allocation.h"

namespace {

constexpr int MinColours = 2;
constexpr int MaxColours = 256;

constexpr int FineCellsPerCoarse = 1 << (3 * (CoarseCellShift - FineCellShift));  // 64

// The histogram of every row, in cells 1 << cellShift levels wide, with room
// for at most maxCells of them; null with status set when memory runs out or
// a row cannot be had.
ColourHistogram* CountPicture(const RgbaRows& rows, int cellShift, uint64_t maxCells, ZelStatus& status) {
  ColourHistogram* histogram = NewColourHistogram(cellShift, maxCells);
  auto* buffer = static_cast<uint8_t*>(NewBytes(static_cast<size_t>(rows.width) * 4));
  status = histogram != nullptr && buffer != nullptr ? ZelOk : ZelOutOfMemory;
  for (int y = 0; y < rows.height && status == ZelOk; ++y) {
    const uint8_t* row = rows.read(rows.context, y, buffer);
    if (row == nullptr) {
      status = ZelDamagedBitmap;
    } else if (y == rows.alikeStart && rows.alikeCount > 0) {
      CountRepeatedRow(*histogram, row, rows.width, rows.alikeCount);
      y += rows.alikeCount - 1;
    } else {
      CountRow(*histogram, row, rows.width);
    }
  }
  std::free(buffer);
  if (status != ZelOk) {
    FreeColourHistogram(histogram);
    return nullptr;
  }
  EndCounting(*histogram);
  return histogram;
}

void SetEntry(ChosenPalette& palette, int entry, uint32_t colour) {
  palette.red[entry] = static_cast<uint8_t>(colour >> 16);
  palette.green[entry] = static_cast<uint8_t>(colour >> 8);
  palette.blue[entry] = static_cast<uint8_t>(colour);
}

// The opaque entries in ascending 0xRRGGBB order.
void SortEntries(ChosenPalette& palette) {
  uint32_t colours[MaxColours];
  for (int entry = 0; entry < palette.size; ++entry) {
    colours[entry] = static_cast<uint32_t>(palette.red[entry]) << 16 | palette.green[entry] << 8 |
                     palette.blue[entry];
  }
  std::sort(colours, colours + palette.size);
  for (int entry = 0; entry < palette.size; ++entry) SetEntry(palette, entry, colours[entry]);
}

// histogram is coarse. Colours crowded into fewer cells than the palette has
// entries are counted again one colour a cell (at most 64 a coarse cell), so
// that every entry can be used.
ZelStatus ReduceColours(const RgbaRows& rows, ColourHistogram* histogram, int colourCount,
                        ChosenPalette& palette) {
  ColourHistogram* fine = nullptr;
  if (histogram->cellCount < colourCount) {
    ZelStatus status;
    fine = CountPicture(rows, FineCellShift, uint64_t{FineCellsPerCoarse} * histogram->cellCount, status);
    if (fine == nullptr) return status;
    histogram = fine;
  }
  CutPalette(*histogram, colourCount, palette);
  const bool refined = RefinePalette(*histogram, colourCount, palette);
  FreeColourHistogram(fine);
  if (!refined) return ZelOutOfMemory;
  SortEntries(palette);
  return ZelOk;
}

}  // namespace

ZelStatus ChoosePalette(const RgbaRows& rows, int maxColours, ChosenPalette& palette) {
  if (maxColours < MinColours || maxColours > MaxColours) return ZelBadOptions;
  const uint64_t pixelCount = static_cast<uint64_t>(rows.width) * static_cast<uint64_t>(rows.height);
  ZelStatus status;
  ColourHistogram* histogram = CountPicture(rows, CoarseCellShift, pixelCount, status);
  if (histogram == nullptr) return status;
  const bool transparent = histogram->transparentCount > 0;
  const int opaqueRoom = maxColours - (transparent ? 1 : 0);
  palette.reduced = histogram->tooManyColours || histogram->exactCount > opaqueRoom;
  if (palette.reduced) {
    status = ReduceColours(rows, histogram, opaqueRoom, palette);
  } else {
    uint32_t colours[MaxExactColours];
    SortedExactColours(*histogram, colours);
    palette.size = histogram->exactCount;
    for (int entry = 0; entry < palette.size; ++entry) SetEntry(palette, entry, colours[entry]);
  }
  FreeColourHistogram(histogram);
  palette.transparentIndex = transparent ? palette.size : -1;
  if (transparent) SetEntry(palette, palette.size++, 0);
  return status;
}
