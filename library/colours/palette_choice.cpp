// ChoosePalette: the picture's own colours when they fit, else Wu's cut
// refined by k-means.
#include <algorithm>
#include <cstdlib>

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"
#include "colours/nearest_colour.h"
#include "colours/palette_refinement.h"
#include "colours/wu_cut.h"
#include "memory/allocation.h"

namespace {

constexpr int MinColours = 2;
constexpr int MaxColours = 256;

ZelStatus CountPicture(const RgbaRows& rows, ColourHistogram& histogram) {
  auto* buffer = static_cast<uint8_t*>(NewBytes(static_cast<size_t>(rows.width) * 4));
  if (buffer == nullptr) return ZelOutOfMemory;
  ZelStatus status = ZelOk;
  for (int y = 0; y < rows.height && status == ZelOk; ++y) {
    const uint8_t* row = rows.read(rows.context, y, buffer);
    if (row == nullptr) {
      status = ZelDamagedBitmap;
    } else if (y == rows.alikeStart && rows.alikeCount > 0) {
      CountRepeatedRow(histogram, row, rows.width, rows.alikeCount);
      y += rows.alikeCount - 1;
    } else {
      CountRow(histogram, row, rows.width);
    }
  }
  std::free(buffer);
  return status;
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

ZelStatus ReduceColours(ColourHistogram& histogram, int colourCount, ChosenPalette& palette) {
  CutPalette(histogram, colourCount, palette);
  KeepFilledCells(histogram);  // before the search takes its memory
  NearestColour* search = NewNearestColour();
  if (search == nullptr) return ZelOutOfMemory;
  RefinePalette(histogram, *search, palette);
  FreeNearestColour(search);
  SortEntries(palette);
  return ZelOk;
}

}  // namespace

ZelStatus ChoosePalette(const RgbaRows& rows, int maxColours, ChosenPalette& palette) {
  if (maxColours < MinColours || maxColours > MaxColours) return ZelBadOptions;
  ColourHistogram* histogram = NewColourHistogram();
  if (histogram == nullptr) return ZelOutOfMemory;
  ZelStatus status = CountPicture(rows, *histogram);
  const bool transparent = histogram->transparentCount > 0;
  const int opaqueRoom = maxColours - (transparent ? 1 : 0);
  palette.reduced = histogram->tooManyColours || histogram->exactCount > opaqueRoom;
  if (status == ZelOk && palette.reduced) {
    status = ReduceColours(*histogram, opaqueRoom, palette);
  } else if (status == ZelOk) {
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
