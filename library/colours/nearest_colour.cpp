#include "colours/nearest_colour.h"

#include <algorithm>
#include <atomic>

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

// Every small cell lies in the cell whose list settled it: clearing the made
// cells' lists and small cells leaves the search as new.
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
        uint16_t* row = &search.smallCells[(r << SmallCellBits | g) << SmallCellBits | blue];
        for (int b = 0; b < Ratio; ++b) row[b] = SmallCellUnsettled;
      }
    }
  }
  search.madeCount = 0;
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
  for (int entry = 0; entry < entryCount; ++entry) {
    search.red[entry] = red[entry];
    search.green[entry] = green[entry];
    search.blue[entry] = blue[entry];
    search.searchable[entry] = entry != skippedEntry;
  }
  ForgetCells(search);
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
    const AxisReach r = Reach(search.red[entry], redLow, 1 << CellShift);
    const AxisReach g = Reach(search.green[entry], greenLow, 1 << CellShift);
    const AxisReach b = Reach(search.blue[entry], blueLow, 1 << CellShift);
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
  search.madeCells[search.madeCount++] = static_cast<uint16_t>(cell);
}

// The enclosing cell's candidates include the nearest entry of every point in it.
uint16_t SettleSmallCell(NearestColour& search, int smallCell) {
  constexpr int Mask = (1 << SmallCellBits) - 1;
  constexpr int Width = 1 << SmallCellShift;
  const int redLow = (smallCell >> (2 * SmallCellBits)) << SmallCellShift;
  const int greenLow = ((smallCell >> SmallCellBits) & Mask) << SmallCellShift;
  const int blueLow = (smallCell & Mask) << SmallCellShift;
  const int cell = (redLow >> CellShift) << (2 * CellBits) | (greenLow >> CellShift) << CellBits |
                   (blueLow >> CellShift);
  if (search.listLength[cell] == 0) MakeCellList(search, cell);
  const uint32_t* list = search.lists[cell];
  int best = MaxEntries;
  uint32_t bestDistance = NoEntry;
  for (int i = 0; i < search.listLength[cell]; ++i) {
    const int entry = static_cast<int>(list[i] & 0xFF);
    // Doubled, so that the centre (low + 1.5) is a whole number.
    const int redStep = 2 * search.red[entry] - (2 * redLow + Width - 1);
    const int greenStep = 2 * search.green[entry] - (2 * greenLow + Width - 1);
    const int blueStep = 2 * search.blue[entry] - (2 * blueLow + Width - 1);
    const auto distance =
        static_cast<uint32_t>(redStep * redStep + greenStep * greenStep + blueStep * blueStep);
    if (distance < bestDistance || (distance == bestDistance && entry < best)) {
      best = entry;
      bestDistance = distance;
    }
  }
  search.smallCells[smallCell] = static_cast<uint16_t>(best + 1);
  return search.smallCells[smallCell];
}
