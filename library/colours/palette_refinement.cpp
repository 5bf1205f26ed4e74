#include "colours/palette_refinement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colours/nearest_colour.h"
#include "memory/allocation.h"

namespace {

struct Cluster {
  int64_t count;
  int64_t red;
  int64_t green;
  int64_t blue;
};

constexpr int NoGuess = -1;
// From this many cells up, the nearest-colour lists (nearest_colour.h), made
// once a round for all the cells in a list's 16 levels, cost less than the walk.
constexpr int ListedCellCount = 8192;

uint8_t Mean(int64_t sum, int64_t count) { return static_cast<uint8_t>((sum + count / 2) / count); }

// A cell's mean colour, made once, and its error under its entry: its pixels
// times their squared distance to it.
struct CellState {
  int64_t error;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The entries in order of red + green + blue. Two colours whose sums differ by
// s are at least s^2 / 3 apart (squared), so the nearest entry is found by
// walking out from the colour's own sum both ways until the sums alone put
// every further entry beyond the best so far: a few entries measured, and no
// table whose making a small picture's few cells would not repay.
struct SumOrder {
  int count;
  int sums[MaxEntries];  // ascending
  uint8_t entries[MaxEntries];
  int red[MaxEntries];   // the entries' colours in the same order
  int green[MaxEntries];
  int blue[MaxEntries];
};

// What a round knows of the entries besides their colours.
struct EntryFacts {
  SumOrder all;
  // The entries that moved in the last round (or are new), and which those
  // are; while settled, each cell's entry was its nearest before they moved.
  SumOrder movers;
  bool moved[MaxEntries];
  bool settled;
  // By entry: squared distance to its closest other entry. A colour less than
  // half as far from an entry as that has the entry for its nearest, without
  // a walk (triangle inequality; strictly less, so no other entry can tie).
  int64_t clearance[MaxEntries];
  Cluster clusters[MaxEntries];  // the pixels that joined each entry
};

int SquaredDistance(const ChosenPalette& palette, int entry, int red, int green, int blue) {
  const int redStep = red - palette.red[entry];
  const int greenStep = green - palette.green[entry];
  const int blueStep = blue - palette.blue[entry];
  return redStep * redStep + greenStep * greenStep + blueStep * blueStep;
}

// The entries for which take[entry] holds (all when take is null), by sum.
void MakeSumOrder(const ChosenPalette& palette, const bool* take, SumOrder& order) {
  uint32_t keys[MaxEntries];
  int count = 0;
  for (int entry = 0; entry < palette.size; ++entry) {
    if (take != nullptr && !take[entry]) continue;
    const uint32_t sum = static_cast<uint32_t>(palette.red[entry] + palette.green[entry] + palette.blue[entry]);
    keys[count++] = sum << 8 | static_cast<uint32_t>(entry);
  }
  std::sort(keys, keys + count);
  order.count = count;
  for (int i = 0; i < count; ++i) {
    order.sums[i] = static_cast<int>(keys[i] >> 8);
    order.entries[i] = static_cast<uint8_t>(keys[i]);
    order.red[i] = palette.red[order.entries[i]];
    order.green[i] = palette.green[order.entries[i]];
    order.blue[i] = palette.blue[order.entries[i]];
  }
}

void MeasureClearances(const ChosenPalette& palette, const SumOrder& order, int64_t* clearance) {
  for (int i = 0; i < order.count; ++i) {
    int64_t closest = INT64_MAX / 4;
    auto measure = [&](int j) {
      const int step = order.sums[j] - order.sums[i];
      if (int64_t{step} * step > 3 * closest) return false;
      closest = std::min<int64_t>(closest, SquaredDistance(palette, order.entries[j], order.red[i], order.green[i],
                                                           order.blue[i]));
      return true;
    };
    for (int j = i + 1; j < order.count && measure(j); ++j) {
    }
    for (int j = i - 1; j >= 0 && measure(j); --j) {
    }
    clearance[order.entries[i]] = closest;
  }
}

// The nearest of guess (an entry or NoGuess) and the entries in order, ties
// to the lower index.
int FindNearestBySum(const SumOrder& order, const ChosenPalette& palette, int red, int green, int blue, int guess) {
  int best = guess;
  int64_t bestDistance = guess == NoGuess ? INT64_MAX / 4 : SquaredDistance(palette, guess, red, green, blue);
  const int sum = red + green + blue;
  const int start = static_cast<int>(std::lower_bound(order.sums, order.sums + order.count, sum) - order.sums);
  auto measure = [&](int i) {
    const int step = order.sums[i] - sum;
    if (int64_t{step} * step > 3 * bestDistance) return false;
    const int entry = order.entries[i];
    const int redStep = red - order.red[i];
    const int greenStep = green - order.green[i];
    const int blueStep = blue - order.blue[i];
    const int distance = redStep * redStep + greenStep * greenStep + blueStep * blueStep;
    if (distance < bestDistance || (distance == bestDistance && entry < best)) {
      best = entry;
      bestDistance = distance;
    }
    return true;
  };
  for (int i = start; i < order.count && measure(i); ++i) {
  }
  for (int i = start - 1; i >= 0 && measure(i); --i) {
  }
  return best;
}

// The nearest entry to a cell's colour; guess is the entry it joined last
// round (or its box's), most often still the nearest.
int FindNearestEntry(const EntryFacts& facts, const ChosenPalette& palette, NearestColour* lists,
                     const CellState& cell, int guess) {
  // An entry that did not move still beats every other entry that did not
  // move, as it did last round, ties included: only the movers can take
  // the cell from it.
  if (facts.settled && guess != NoGuess && !facts.moved[guess]) {
    return FindNearestBySum(facts.movers, palette, cell.red, cell.green, cell.blue, guess);
  }
  if (lists != nullptr) return FindNearest(*lists, cell.red, cell.green, cell.blue);
  if (guess != NoGuess &&
      4 * int64_t{SquaredDistance(palette, guess, cell.red, cell.green, cell.blue)} < facts.clearance[guess]) {
    return guess;
  }
  return FindNearestBySum(facts.all, palette, cell.red, cell.green, cell.blue, guess);
}

// Each cell joined to its nearest entry; its error is its pixels times their
// squared distance to it.
void JoinCells(ColourHistogram& histogram, const ChosenPalette& palette, NearestColour* lists, EntryFacts& facts,
               CellState* states) {
  if (lists != nullptr) {
    SetSearchPalette(*lists, palette.red, palette.green, palette.blue, palette.size, -1);
  } else {
    MakeSumOrder(palette, nullptr, facts.all);
    MeasureClearances(palette, facts.all, facts.clearance);
  }
  std::memset(facts.clusters, 0, sizeof(facts.clusters));
  for (int index = 0; index < histogram.cellCount; ++index) {
    HistogramCell& cell = histogram.cells[index];
    CellState& state = states[index];
    const int guess = cell.entry < palette.size ? cell.entry : NoGuess;
    const int entry = FindNearestEntry(facts, palette, lists, state, guess);
    cell.entry = entry;
    Cluster& cluster = facts.clusters[entry];
    cluster.count += cell.count;
    cluster.red += cell.red;
    cluster.green += cell.green;
    cluster.blue += cell.blue;
    state.error = cell.count * SquaredDistance(palette, entry, state.red, state.green, state.blue);
  }
}

// Which entries moved from before to after, index by index (an index past
// before's end is new), and the movers by sum; every cell has its nearest
// entry of before.
void NoteMovers(const ChosenPalette& before, const ChosenPalette& after, EntryFacts& facts) {
  for (int entry = 0; entry < after.size; ++entry) {
    facts.moved[entry] = entry >= before.size || before.red[entry] != after.red[entry] ||
                         before.green[entry] != after.green[entry] || before.blue[entry] != after.blue[entry];
  }
  MakeSumOrder(after, facts.moved, facts.movers);
  facts.settled = true;
}

// The entry moved to the cell worst served; false when every cell is met exactly.
bool MoveToWorstServed(const ColourHistogram& histogram, CellState* states, ChosenPalette& palette, int entry) {
  int worst = -1;
  for (int index = 0; index < histogram.cellCount; ++index) {
    if (states[index].error > 0 && (worst < 0 || states[index].error > states[worst].error)) worst = index;
  }
  if (worst < 0) return false;
  states[worst].error = 0;  // served now; the next empty entry takes another
  palette.red[entry] = states[worst].red;
  palette.green[entry] = states[worst].green;
  palette.blue[entry] = states[worst].blue;
  return true;
}

// One round; false when no entry moved.
bool MoveEntries(ColourHistogram& histogram, int colourCount, ChosenPalette& palette, NearestColour* lists,
                 EntryFacts& facts, CellState* states) {
  JoinCells(histogram, palette, lists, facts, states);
  const ChosenPalette before = palette;
  bool moved = false;
  int kept = 0;  // entries that stay in the palette, packed to the front
  for (int entry = 0; entry < colourCount; ++entry) {
    const Cluster& cluster = facts.clusters[entry];
    if (entry >= palette.size || cluster.count == 0) {
      if (!MoveToWorstServed(histogram, states, palette, kept)) continue;
    } else {
      const uint8_t red = Mean(cluster.red, cluster.count);
      const uint8_t green = Mean(cluster.green, cluster.count);
      const uint8_t blue = Mean(cluster.blue, cluster.count);
      if (kept == entry && red == palette.red[entry] && green == palette.green[entry] &&
          blue == palette.blue[entry]) {
        ++kept;
        continue;
      }
      palette.red[kept] = red;
      palette.green[kept] = green;
      palette.blue[kept] = blue;
    }
    moved = true;
    ++kept;
  }
  moved |= kept != palette.size;
  palette.size = kept;
  NoteMovers(before, palette, facts);
  return moved;
}

}  // namespace

bool RefinePalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette) {
  auto* states = static_cast<CellState*>(NewBytes(sizeof(CellState) * static_cast<size_t>(histogram.cellCount)));
  auto* facts = static_cast<EntryFacts*>(NewBytes(sizeof(EntryFacts)));
  const bool ready = states != nullptr && facts != nullptr;
  for (int index = 0; ready && index < histogram.cellCount; ++index) {
    const HistogramCell& cell = histogram.cells[index];
    states[index] = {0, Mean(cell.red, cell.count), Mean(cell.green, cell.count), Mean(cell.blue, cell.count)};
  }
  // Either search gives the same entries; without the lists' memory, the walk.
  NearestColour* lists = ready && histogram.cellCount >= ListedCellCount ? NewNearestColour() : nullptr;
  if (ready) facts->settled = false;  // the cells hold their boxes' entries, not yet their nearest
  for (int round = 0; ready && round < MaxRefinementRounds; ++round) {
    if (!MoveEntries(histogram, colourCount, palette, lists, *facts, states)) break;
  }
  FreeNearestColour(lists);
  std::free(states);
  std::free(facts);
  return ready;
}
