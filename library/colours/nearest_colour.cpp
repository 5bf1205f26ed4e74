#include "colours/nearest_colour.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "memory/large_block.h"

namespace {

// Squared distance from value to the nearest and the farthest level of [low, low + width - 1].
struct AxisReach {
  uint32_t nearest;
  uint32_t farthest;
};

AxisReach Reach(int value, int low, int width) {
  const int high = low + width - 1;
  const int nearStep = value < low ? low - value : value > high ? value - high : 0;
  const int farStep = std::max(value - low, high - value);
  return {static_cast<uint32_t>(nearStep * nearStep), static_cast<uint32_t>(farStep * farStep)};
}

std::atomic<NearestColour*> keptSearch{nullptr};

// The cell of a colour on a grid of 1 << bits cells a side.
int GridCell(int red, int green, int blue, int bits) {
  const int shift = 8 - bits;
  return (red >> shift) << (2 * bits) | (green >> shift) << bits | (blue >> shift);
}

// Of the candidates, those whose least distance to the cube of width levels
// from low on each axis is at most the least greatest distance of any, that
// one widened to the eye's measure (UpToEye / RgbWeight): the nearest entry
// of each colour inside by either measure, and all that tie with it, are
// among them. The entry of that least greatest distance, and every one kept,
// are among those kept for any cube around this one; so candidates may be a
// surrounding cube's, with the same outcome as all the entries. Gives the
// number kept, in candidates' order, with their least RGB distances.
int KeepCandidates(const NearestColour& search, const int low[3], int width, const uint8_t* candidates,
                   int count, uint8_t* kept, uint32_t* keptNearest) {
  uint32_t nearest[MaxEntries];
  uint32_t closestFarthest = NoEntry;
  for (int i = 0; i < count; ++i) {
    const int entry = candidates[i];
    const AxisReach r = Reach(search.red[entry], low[0], width);
    const AxisReach g = Reach(search.green[entry], low[1], width);
    const AxisReach b = Reach(search.blue[entry], low[2], width);
    nearest[i] = r.nearest + g.nearest + b.nearest;
    closestFarthest = std::min(closestFarthest, r.farthest + g.farthest + b.farthest);
  }
  int length = 0;
  for (int i = 0; i < count; ++i) {
    if (RgbWeight * nearest[i] > UpToEye * closestFarthest) continue;
    kept[length] = candidates[i];
    keptNearest[length++] = nearest[i];
  }
  return length;
}

// The low corner of a cell on a grid of 1 << bits cells a side.
void CellLow(int cell, int bits, int low[3]) {
  const int mask = (1 << bits) - 1;
  const int shift = 8 - bits;
  low[0] = (cell >> (2 * bits)) << shift;
  low[1] = ((cell >> bits) & mask) << shift;
  low[2] = (cell & mask) << shift;
}

const uint8_t* WideCandidates(NearestColour& search, int wide, int& count) {
  if (search.wideLength[wide] == 0) {
    int low[3];
    uint32_t nearest[MaxEntries];
    CellLow(wide, WideCellBits, low);
    search.wideLength[wide] = static_cast<uint16_t>(KeepCandidates(
        search, low, 1 << (8 - WideCellBits), search.searchableEntries, search.searchableCount,
        search.wideEntries[wide], nearest));
  }
  count = search.wideLength[wide];
  return search.wideEntries[wide];
}

const uint8_t* MiddleCandidates(NearestColour& search, int middle, int& count) {
  if (search.middleLength[middle] == 0) {
    int low[3];
    uint32_t nearest[MaxEntries];
    CellLow(middle, MiddleCellBits, low);
    int wideCount = 0;
    const uint8_t* wide =
        WideCandidates(search, GridCell(low[0], low[1], low[2], WideCellBits), wideCount);
    search.middleLength[middle] = static_cast<uint16_t>(KeepCandidates(
        search, low, 1 << (8 - MiddleCellBits), wide, wideCount, search.middleEntries[middle], nearest));
  }
  count = search.middleLength[middle];
  return search.middleEntries[middle];
}

// Every small cell's list is made from the list of the cell it lies in:
// clearing the made cells' lists and their small cells leaves the search as new.
void ForgetCells(NearestColour& search) {
  constexpr int Ratio = 1 << (SmallCellBits - CellBits);  // small cells along a cell's edge
  constexpr int Mask = (1 << CellBits) - 1;
  for (int i = 0; i < search.madeCount; ++i) {
    const int cell = search.madeCells[i];
    search.listLength[cell] = 0;
    const int red = (cell >> (2 * CellBits)) * Ratio;
    const int green = ((cell >> CellBits) & Mask) * Ratio;
    const int blue = (cell & Mask) * Ratio;
    for (int r = red; r < red + Ratio; ++r) {
      for (int g = green; g < green + Ratio; ++g) {
        uint32_t* row = &search.smallLists[(r << SmallCellBits | g) << SmallCellBits | blue];
        std::fill(row, row + Ratio, 0u);
      }
    }
  }
  search.madeCount = 0;
  std::memset(search.wideLength, 0, sizeof search.wideLength);
  std::memset(search.middleLength, 0, sizeof search.middleLength);
}

}  // namespace

NearestColour* NewNearestColour() {
  if (NearestColour* kept = keptSearch.exchange(nullptr)) return kept;
  return static_cast<NearestColour*>(NewLargeBlock(sizeof(NearestColour)));
}

void FreeNearestColour(NearestColour* search) {
  if (search == nullptr) return;
  ForgetCells(*search);
  NearestColour* none = nullptr;
  if (!keptSearch.compare_exchange_strong(none, search)) FreeLargeBlock(search, sizeof(NearestColour));
}

void SetSearchPalette(NearestColour& search, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int entryCount, int skippedEntry) {
  search.entryCount = entryCount;
  search.searchableCount = 0;
  for (int entry = 0; entry < entryCount; ++entry) {
    search.red[entry] = red[entry];
    search.green[entry] = green[entry];
    search.blue[entry] = blue[entry];
    search.lumas[entry] = Luma(red[entry], green[entry], blue[entry]);
    if (entry != skippedEntry) search.searchableEntries[search.searchableCount++] = static_cast<uint8_t>(entry);
  }
  ForgetCells(search);
}

// The cell's candidates, sorted by their least distance to it.
void MakeCellList(NearestColour& search, int cell) {
  int low[3];
  CellLow(cell, CellBits, low);
  int middleCount = 0;
  const uint8_t* middle =
      MiddleCandidates(search, GridCell(low[0], low[1], low[2], MiddleCellBits), middleCount);
  uint8_t kept[MaxEntries];
  uint32_t nearest[MaxEntries];
  const int length = KeepCandidates(search, low, 1 << CellShift, middle, middleCount, kept, nearest);
  uint32_t* list = search.lists[cell];
  for (int i = 0; i < length; ++i) list[i] = nearest[i] << 8 | kept[i];
  std::sort(list, list + length);
  search.listLength[cell] = static_cast<uint16_t>(length);
  search.madeCells[search.madeCount++] = static_cast<uint16_t>(cell);
}

namespace {

// Of the cell's list, the entries whose least eye's distance to the small
// cell is at most the least greatest distance of any. Each distance is
// bounded by its parts' extremes over the small cell: RGB's per axis, and
// the luma difference's, which grows along every axis, at two corners.
int KeepNearSmallCell(const NearestColour& search, int cell, const int low[3], uint8_t* kept) {
  constexpr int Width = 1 << SmallCellShift;
  constexpr int LumaSpan = (LumaRed + LumaGreen + LumaBlue) * (Width - 1);
  const int length = search.listLength[cell];
  uint64_t nearest[MaxEntries];
  uint64_t closestFarthest = UINT64_MAX;
  for (int i = 0; i < length; ++i) {
    const int entry = static_cast<int>(search.lists[cell][i] & 0xFF);
    const AxisReach r = Reach(search.red[entry], low[0], Width);
    const AxisReach g = Reach(search.green[entry], low[1], Width);
    const AxisReach b = Reach(search.blue[entry], low[2], Width);
    const int64_t lumaLow = Luma(low[0] - search.red[entry], low[1] - search.green[entry], low[2] - search.blue[entry]);
    const int64_t lumaHigh = lumaLow + LumaSpan;
    const int64_t lumaNear = lumaLow > 0 ? lumaLow : lumaHigh < 0 ? -lumaHigh : 0;
    const int64_t lumaFar = std::max(-lumaLow, lumaHigh);
    nearest[i] = RgbWeight * (r.nearest + g.nearest + b.nearest) + LumaWeight * static_cast<uint64_t>(lumaNear * lumaNear);
    closestFarthest = std::min(closestFarthest, RgbWeight * (r.farthest + g.farthest + b.farthest) +
                                                    LumaWeight * static_cast<uint64_t>(lumaFar * lumaFar));
  }
  int count = 0;
  for (int i = 0; i < length; ++i) {
    if (nearest[i] <= closestFarthest) kept[count++] = static_cast<uint8_t>(search.lists[cell][i] & 0xFF);
  }
  return count;
}

// More entries than this near a small cell are rare, and their corners'
// distances would take the WebAssembly build's small stack: the cell's list
// serves them.
constexpr int CornerCheckedEntries = 16;

// Drops each entry that another beats at all eight corners of the small
// cell: the difference of two entries' eye's distances is linear in the
// colour, so it beats it at every colour inside (a tie, as at a corner, to
// the lower index). Gives the number left, in order.
int DropBeatenAtCorners(const NearestColour& search, const int low[3], uint8_t* kept, int count) {
  constexpr int Far = (1 << SmallCellShift) - 1;
  uint64_t keys[CornerCheckedEntries][8];  // distance << 8 | entry, by corner
  for (int i = 0; i < count; ++i) {
    for (int corner = 0; corner < 8; ++corner) {
      const int red = low[0] + (corner & 1 ? Far : 0);
      const int green = low[1] + (corner & 2 ? Far : 0);
      const int blue = low[2] + (corner & 4 ? Far : 0);
      keys[i][corner] = EyeDistance(search, kept[i], red, green, blue) << 8 | kept[i];
    }
  }
  auto beats = [&](int i, int j) {
    for (int corner = 0; corner < 8; ++corner) {
      if (keys[i][corner] > keys[j][corner]) return false;
    }
    return true;
  };
  bool beaten[CornerCheckedEntries] = {};
  for (int j = 0; j < count; ++j) {
    for (int i = 0; i < count && !beaten[j]; ++i) beaten[j] = i != j && !beaten[i] && beats(i, j);
  }
  int left = 0;
  for (int i = 0; i < count; ++i) {
    if (!beaten[i]) kept[left++] = kept[i];
  }
  return left;
}

}  // namespace

// The entries that can be nearest by the eye's measure to a colour in the
// small cell: those near enough, less those another always beats.
uint32_t MakeSmallList(NearestColour& search, int smallCell) {
  constexpr int Mask = (1 << SmallCellBits) - 1;
  const int low[3] = {(smallCell >> (2 * SmallCellBits)) << SmallCellShift,
                      ((smallCell >> SmallCellBits) & Mask) << SmallCellShift, (smallCell & Mask) << SmallCellShift};
  const int cell = GridCell(low[0], low[1], low[2], CellBits);
  if (search.listLength[cell] == 0) MakeCellList(search, cell);
  uint8_t kept[MaxEntries];
  int count = KeepNearSmallCell(search, cell, low, kept);
  if (count > SmallListRoom && count <= CornerCheckedEntries) count = DropBeatenAtCorners(search, low, kept, count);
  uint32_t small = count > SmallListRoom ? SmallListLong : static_cast<uint32_t>(count);
  // A shorter list repeats its first entry, so that a search measures three.
  for (int i = 0; i < SmallListRoom; ++i) small |= static_cast<uint32_t>(kept[i < count ? i : 0]) << (8 * (i + 1));
  search.smallLists[smallCell] = small;
  return small;
}

void MakeLumaOrder(NearestColour& search) {
  uint64_t keys[MaxEntries];
  for (int i = 0; i < search.searchableCount; ++i) {
    const int entry = search.searchableEntries[i];
    const auto luma = static_cast<uint64_t>(Luma(search.red[entry], search.green[entry], search.blue[entry]));
    keys[i] = luma << 8 | static_cast<uint64_t>(entry);
  }
  std::sort(keys, keys + search.searchableCount);
  for (int i = 0; i < search.searchableCount; ++i) {
    search.orderedLumas[i] = static_cast<int32_t>(keys[i] >> 8);
    search.lumaOrder[i] = static_cast<uint8_t>(keys[i]);
  }
}
