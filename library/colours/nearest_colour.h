// The palette entry nearest to a colour: least squared distance in RGB, ties
// to the lower index; or, for error diffusion, least distance as the eye
// weighs it (brightness counted more, below). A grid of 16 x 16 x 16 cells
// over the RGB cube, each cell's list made the first time a colour falls in
// it: the few entries that can be nearest to some colour inside by either
// measure, sorted by a lower bound of their distance, so that a search
// measures only a few entries. For the eye's measure, the 4-level small cells
// inside keep the one to three entries that can be nearest to a colour in
// them: most often one, and no distance measured at all. A small cell's list
// is made at its ninth search: the many met only a few times, as a
// dithered picture's scattered colours are, search the cell's list.
// A cell's list is made from the candidates of the 32-level cell around it,
// and those from the 64-level cell's, each keeping the entries that can be
// nearest to some colour inside: the same lists as from every entry, for a
// fraction of the distances measured.
// A new palette forgets only the cells met under the last one, and a search
// given back is kept for the next (one for the process): a small picture
// pays neither for clearing nor for mapping the 5 MB.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int CellBits = 4;                          // per channel
constexpr int CellShift = 8 - CellBits;              // a cell is 16 levels wide
constexpr int CellCount = 1 << (3 * CellBits);       // 4096
constexpr int SmallCellBits = 6;                     // per channel
constexpr int SmallCellShift = 8 - SmallCellBits;    // a small cell is 4 levels wide
constexpr int SmallCellCount = 1 << (3 * SmallCellBits);
constexpr int SmallListRoom = 3;                     // entries a small cell's list holds
constexpr uint32_t SmallListLong = SmallListRoom + 1;  // length: more, search the cell's list
constexpr uint32_t SmallListNone = 0;                // length: no list made yet
constexpr uint32_t SmallVisit = 1 << 8;              // one search in a small cell without a list
constexpr uint32_t SmallListVisits = 8;              // searches in a small cell before its list is made
constexpr int WideCellBits = 2;                      // 4 x 4 x 4 cells, 64 levels wide
constexpr int MiddleCellBits = 3;                    // 8 x 8 x 8 cells, 32 levels wide
constexpr int MaxEntries = 256;
constexpr uint32_t NoEntry = 0xFFFFFFFF;
// The eye's distance, in whole numbers: RGB's squared distance times
// RgbWeight plus the squared BT.601 luma difference (in 256ths of a level)
// times LumaWeight, that is the RGB distance plus 7/8 of the luma's. It lies
// between RgbWeight and RgbWeight + LumaWeight x (77^2 + 150^2 + 29^2) times
// the RGB distance: UpToEye is the second.
constexpr int LumaRed = 77;  // BT.601 luma weights in 256ths
constexpr int LumaGreen = 150;
constexpr int LumaBlue = 29;
constexpr uint64_t LumaNorm = LumaRed * LumaRed + LumaGreen * LumaGreen + LumaBlue * LumaBlue;
constexpr uint64_t RgbWeight = 8 << 16;
constexpr uint64_t LumaWeight = 7;
constexpr uint64_t UpToEye = RgbWeight + LumaWeight * LumaNorm;

// 256 times the BT.601 luma of a colour, or of a difference of colours.
inline int Luma(int red, int green, int blue) { return LumaRed * red + LumaGreen * green + LumaBlue * blue; }

struct NearestColour {
  int entryCount;
  uint8_t red[MaxEntries];
  uint8_t green[MaxEntries];
  uint8_t blue[MaxEntries];
  int32_t lumas[MaxEntries];              // each entry's Luma
  uint8_t searchableEntries[MaxEntries];  // all but the transparent entry
  int searchableCount;
  // Candidates of the coarser cells; length 0: not found yet.
  uint16_t wideLength[1 << (3 * WideCellBits)];
  uint8_t wideEntries[1 << (3 * WideCellBits)][MaxEntries];
  uint16_t middleLength[1 << (3 * MiddleCellBits)];
  uint8_t middleEntries[1 << (3 * MiddleCellBits)][MaxEntries];
  uint16_t listLength[CellCount];     // 0: the cell's list is not made yet
  uint16_t madeCells[CellCount];      // the cells whose lists are made, madeCount of them
  int madeCount;
  // (lower bound of squared distance << 8) | entry, ascending.
  uint32_t lists[CellCount][MaxEntries];
  // By small cell: its length (1 .. SmallListRoom, or SmallListLong) and its
  // entries, a byte each from the second up; or SmallListNone and the
  // searches made in it so far, in SmallVisit units (only inside a made cell).
  uint32_t smallLists[SmallCellCount];
  // The searchable entries by ascending BT.601 luma (77 R + 150 G + 29 B).
  int32_t orderedLumas[MaxEntries];
  uint8_t lumaOrder[MaxEntries];
};

// With no palette yet; null when memory runs out.
NearestColour* NewNearestColour();
// Kept for the next NewNearestColour when none is kept yet.
void FreeNearestColour(NearestColour* search);
// Entries 0 .. entryCount - 1; skippedEntry (or -1) is never an answer.
void SetSearchPalette(NearestColour& search, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int entryCount, int skippedEntry);
void MakeCellList(NearestColour& search, int cell);
uint32_t MakeSmallList(NearestColour& search, int smallCell);
// The searchable entries in order of luma: MakeLumaOrder once a palette.
void MakeLumaOrder(NearestColour& search);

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

// The eye's distance of a difference of colours and of its luma (each
// colour step within +-1023).
inline uint64_t EyeWeighted(int redStep, int greenStep, int blueStep, int lumaStep) {
  return RgbWeight * static_cast<uint32_t>(redStep * redStep + greenStep * greenStep + blueStep * blueStep) +
         LumaWeight * static_cast<uint64_t>(int64_t{lumaStep} * lumaStep);
}

// The eye's distance of a difference of colours.
inline uint64_t EyeDistanceOf(int redStep, int greenStep, int blueStep) {
  return EyeWeighted(redStep, greenStep, blueStep, Luma(redStep, greenStep, blueStep));
}

// The same from a colour to an entry, whose luma is kept (luma is linear:
// the difference of the lumas is the luma of the difference).
inline uint64_t EyeDistance(const NearestColour& search, int entry, int red, int green, int blue) {
  return EyeWeighted(red - search.red[entry], green - search.green[entry], blue - search.blue[entry],
                     Luma(red, green, blue) - search.lumas[entry]);
}

// The entry nearest by the eye's distance, ties to the lower index, among
// the cell's list, whose RGB bounds times RgbWeight bound it too.
inline int FindNearestInCell(NearestColour& search, int red, int green, int blue) {
  const int cell = (red >> CellShift) << (2 * CellBits) | (green >> CellShift) << CellBits |
                   (blue >> CellShift);
  if (search.listLength[cell] == 0) MakeCellList(search, cell);
  const uint32_t* list = search.lists[cell];
  uint64_t bestDistance = UINT64_MAX;
  int best = MaxEntries;
  for (int i = 0; i < search.listLength[cell]; ++i) {
    if (RgbWeight * (list[i] >> 8) > bestDistance) break;
    const int entry = static_cast<int>(list[i] & 0xFF);
    const uint64_t distance = EyeDistance(search, entry, red, green, blue);
    if (distance < bestDistance || (distance == bestDistance && entry < best)) {
      bestDistance = distance;
      best = entry;
    }
  }
  return best;
}

// The entry nearest by the eye's distance, ties to the lower index: among
// the small cell's entries, or the cell's list, whose RGB bounds times
// RgbWeight bound it too.
inline int FindNearestLumaWeighted(NearestColour& search, int red, int green, int blue) {
  const int smallCell = (red >> SmallCellShift) << (2 * SmallCellBits) |
                        (green >> SmallCellShift) << SmallCellBits | (blue >> SmallCellShift);
  uint32_t small = search.smallLists[smallCell];
  if ((small & 0xFF) == SmallListNone) {
    if (small < SmallListVisits * SmallVisit) {
      search.smallLists[smallCell] = small + SmallVisit;
      return FindNearestInCell(search, red, green, blue);
    }
    small = MakeSmallList(search, smallCell);
  }
  if ((small & 0xFF) == 1) return static_cast<int>(small >> 8 & 0xFF);
  if ((small & 0xFF) != SmallListLong) {
    // Distance and entry as one key, the least key the answer: no branches.
    uint64_t best = UINT64_MAX;
    for (int i = 1; i <= SmallListRoom; ++i) {
      const int entry = static_cast<int>(small >> (8 * i) & 0xFF);
      best = std::min(best, EyeDistance(search, entry, red, green, blue) << 8 | static_cast<uint64_t>(entry));
    }
    return static_cast<int>(best & 0xFF);
  }
  return FindNearestInCell(search, red, green, blue);
}

// The same entry as FindNearestLumaWeighted, found without the lists and
// small cells, which a small picture's few pixels cannot repay: the entries
// are walked in order of luma both ways from the colour's, until the luma
// difference alone puts every further one beyond the best so far (the RGB
// distance is at least the squared luma difference over 77^2 + 150^2 +
// 29^2). guess, a searchable entry, is measured first to bound the walk.
inline int FindNearestByLuma(const NearestColour& search, int red, int green, int blue, int guess) {
  constexpr uint64_t PerLumaStep = RgbWeight + LumaWeight * LumaNorm;
  const int32_t luma = Luma(red, green, blue);
  uint64_t best = EyeDistance(search, guess, red, green, blue) << 8 | static_cast<uint64_t>(guess);
  // The luma difference found for the bound is the one the distance weighs.
  auto measure = [&](int i) {
    const int64_t step = search.orderedLumas[i] - luma;
    const auto lumaSquared = static_cast<uint64_t>(step * step);
    if (lumaSquared * PerLumaStep > (best >> 8) * LumaNorm) return false;
    const int entry = search.lumaOrder[i];
    const int redStep = red - search.red[entry];
    const int greenStep = green - search.green[entry];
    const int blueStep = blue - search.blue[entry];
    const uint64_t distance =
        RgbWeight * static_cast<uint32_t>(redStep * redStep + greenStep * greenStep + blueStep * blueStep) +
        LumaWeight * lumaSquared;
    best = std::min(best, distance << 8 | static_cast<uint64_t>(entry));
    return true;
  };
  const int start = static_cast<int>(std::lower_bound(search.orderedLumas, search.orderedLumas + search.searchableCount, luma) -
                                     search.orderedLumas);
  for (int i = start; i < search.searchableCount && measure(i); ++i) {
  }
  for (int i = start - 1; i >= 0 && measure(i); --i) {
  }
  return static_cast<int>(best & 0xFF);
}
