// The palette entry nearest to a colour: least squared distance in RGB, ties
// to the lower index. The RGB cube is cut into 16 x 16 x 16 cells; each cell
// keeps the few entries that can be nearest to some colour inside it, sorted
// by a lower bound of their distance, so a search usually measures two or
// three entries. A cell's list is made the first time a colour falls in it.
#pragma once

#include <cstdint>

constexpr int CellBits = 4;                          // per channel
constexpr int CellShift = 8 - CellBits;              // a cell is 16 levels wide
constexpr int CellCount = 1 << (3 * CellBits);       // 4096
constexpr int MaxEntries = 256;
constexpr uint32_t NoEntry = 0xFFFFFFFF;

struct NearestColour {
  int entryCount;
  uint8_t red[MaxEntries];
  uint8_t green[MaxEntries];
  uint8_t blue[MaxEntries];
  bool searchable[MaxEntries];        // false for the transparent entry
  uint16_t listLength[CellCount];     // 0: the cell's list is not made yet
  // (lower bound of squared distance << 8) | entry, ascending.
  uint32_t lists[CellCount][MaxEntries];
};

// Null when memory runs out; released with free.
NearestColour* NewNearestColour();
// Entries 0 .. entryCount - 1; skippedEntry (or -1) is never an answer.
void SetSearchPalette(NearestColour& search, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int entryCount, int skippedEntry);
void MakeCellList(NearestColour& search, int cell);

// At least one searchable entry is needed.
inline int FindNearest(NearestColour& search, int red, int green, int blue) {
  const int cell = (red >> CellShift) << (2 * CellBits) | (green >> CellShift) << CellBits |
                   (blue >> CellShift);
  if (search.listLength[cell] == 0) MakeCellList(search, cell);
  const uint32_t* list = search.lists[cell];
  const int length = search.listLength[cell];
  uint32_t bestDistance = NoEntry;
  int best = MaxEntries;
  for (int i = 0; i < length; ++i) {
    // An entry whose bound equals the best so far may still tie it with a lower index.
    if ((list[i] >> 8) > bestDistance) break;
    const int entry = static_cast<int>(list[i] & 0xFF);
    const int redStep = red - search.red[entry];
    const int greenStep = green - search.green[entry];
    const int blueStep = blue - search.blue[entry];
    const auto distance =
        static_cast<uint32_t>(redStep * redStep + greenStep * greenStep + blueStep * blueStep);
    if (distance < bestDistance || (distance == bestDistance && entry < best)) {
      bestDistance = distance;
      best = entry;
    }
  }
  return best;
}
