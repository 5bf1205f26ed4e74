// The palette entry nearest to a colour: least squared distance in RGB, ties
// to the lower index. Two grids over the RGB cube, each cell filled the first
// time a colour falls in it:
//   16 x 16 x 16 cells keep the few entries that can be nearest to some
//   colour inside, sorted by a lower bound of their distance, so that a
//   search measures only a few entries;
//   64 x 64 x 64 small cells, 4 levels wide, remember the entry nearest to
//   their centre: one look-up where being off by two levels does no harm.
// A cell's list is made from the candidates of the 32-level cell around it,
// and those from the 64-level cell's, each keeping the entries that can be
// nearest to some colour inside: the same lists as from every entry, for a
// fraction of the distances measured.
// A new palette forgets only the cells met under the last one, and a search
// given back is kept for the next (one for the process): a small picture
// pays neither for clearing nor for mapping the 4.5 MB.
#pragma once

#include <cstdint>

constexpr int CellBits = 4;                          // per channel
constexpr int CellShift = 8 - CellBits;              // a cell is 16 levels wide
constexpr int CellCount = 1 << (3 * CellBits);       // 4096
constexpr int SmallCellBits = 6;                     // per channel
constexpr int SmallCellShift = 8 - SmallCellBits;    // a small cell is 4 levels wide
constexpr int SmallCellCount = 1 << (3 * SmallCellBits);
constexpr int WideCellBits = 2;                      // 4 x 4 x 4 cells, 64 levels wide
constexpr int MiddleCellBits = 3;                    // 8 x 8 x 8 cells, 32 levels wide
constexpr int MaxEntries = 256;
constexpr uint32_t NoEntry = 0xFFFFFFFF;
constexpr uint16_t SmallCellUnsettled = 0;  // else the small cell's entry + 1

struct NearestColour {
  int entryCount;
  uint8_t red[MaxEntries];
  uint8_t green[MaxEntries];
  uint8_t blue[MaxEntries];
  uint8_t searchableEntries[MaxEntries];  // all but the transparent entry
  int searchableCount;
  // Candidates of the coarser cells; length 0: not found yet.
  uint16_t wideLength[1 << (3 * WideCellBits)];
  uint8_t wideEntries[1 << (3 * WideCellBits)][MaxEntries];
  uint16_t middleLength[1 << (3 * MiddleCellBits)];
  uint8_t middleEntries[1 << (3 * MiddleCellBits)][MaxEntries];
  uint16_t smallCells[SmallCellCount];  // SmallCellUnsettled or entry + 1
  uint16_t listLength[CellCount];     // 0: the cell's list is not made yet
  uint16_t madeCells[CellCount];      // the cells whose lists are made, madeCount of them
  int madeCount;
  // (lower bound of squared distance << 8) | entry, ascending.
  uint32_t lists[CellCount][MaxEntries];
};

// With no palette yet; null when memory runs out.
NearestColour* NewNearestColour();
// Kept for the next NewNearestColour when none is kept yet.
void FreeNearestColour(NearestColour* search);
// Entries 0 .. entryCount - 1; skippedEntry (or -1) is never an answer.
void SetSearchPalette(NearestColour& search, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int entryCount, int skippedEntry);
void MakeCellList(NearestColour& search, int cell);
uint16_t SettleSmallCell(NearestColour& search, int smallCell);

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

// The entry nearest to the centre of the colour's small cell: off by at most
// two levels a channel, and one look-up, for error diffusion, which carries
// whatever difference remains to the neighbours.
inline int FindNearby(NearestColour& search, int red, int green, int blue) {
  const int smallCell = (red >> SmallCellShift) << (2 * SmallCellBits) |
                        (green >> SmallCellShift) << SmallCellBits | (blue >> SmallCellShift);
  const uint16_t answer = search.smallCells[smallCell];
  return (answer != SmallCellUnsettled ? answer : SettleSmallCell(search, smallCell)) - 1;
}
