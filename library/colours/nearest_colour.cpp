#include "colours/nearest_colour.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int CellWidth = 1 << CellShift;

// Squared distance from value to the nearest and the farthest level of [low, low + CellWidth - 1].
struct AxisReach {
  uint32_t nearest;
  uint32_t farthest;
};

AxisReach Reach(int value, int low) {
  const int high = low + CellWidth - 1;
  const int nearStep = value < low ? low - value : value > high ? value - high : 0;
  const int farStep = std::max(value - low, high - value);
  return {static_cast<uint32_t>(nearStep * nearStep), static_cast<uint32_t>(farStep * farStep)};
}

}  // namespace

NearestColour* NewNearestColour() {
  return static_cast<NearestColour*>(std::malloc(sizeof(NearestColour)));
}

void SetSearchPalette(NearestColour& search, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int entryCount, int skippedEntry) {
  search.entryCount = entryCount;
  for (int entry = 0; entry < entryCount; ++entry) {
    search.red[entry] = red[entry];
    search.green[entry] = green[entry];
    search.blue[entry] = blue[entry];
    search.searchable[entry] = entry != skippedEntry;
  }
  std::memset(search.listLength, 0, sizeof search.listLength);
}

// Every entry whose least distance to the cell is at most the smallest
// greatest distance of any entry: the nearest entry of each colour inside,
// and all that tie with it, are among them.
void MakeCellList(NearestColour& search, int cell) {
  const int redLow = (cell >> (2 * CellBits)) << CellShift;
  const int greenLow = ((cell >> CellBits) & ((1 << CellBits) - 1)) << CellShift;
  const int blueLow = (cell & ((1 << CellBits) - 1)) << CellShift;
  uint32_t nearest[MaxEntries];
  uint32_t closestFarthest = NoEntry;
  for (int entry = 0; entry < search.entryCount; ++entry) {
    if (!search.searchable[entry]) continue;
    const AxisReach r = Reach(search.red[entry], redLow);
    const AxisReach g = Reach(search.green[entry], greenLow);
    const AxisReach b = Reach(search.blue[entry], blueLow);
    nearest[entry] = r.nearest + g.nearest + b.nearest;
    closestFarthest = std::min(closestFarthest, r.farthest + g.farthest + b.farthest);
  }
  uint32_t* list = search.lists[cell];
  int length = 0;
  for (int entry = 0; entry < search.entryCount; ++entry) {
    if (search.searchable[entry] && nearest[entry] <= closestFarthest) {
      list[length++] = nearest[entry] << 8 | static_cast<uint32_t>(entry);
    }
  }
  std::sort(list, list + length);
  search.listLength[cell] = static_cast<uint16_t>(length);
}
