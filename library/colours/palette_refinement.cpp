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
// The longest neighbour list kept of an entry (see Neighbours).
constexpr int MaxNeighbours = 32;

uint8_t Mean(int64_t sum, int64_t count) { return static_cast<uint8_t>((sum + count / 2) / count); }

// A cell's mean colour, made once; its squared distance to the entry it
// joined last round, as that entry stands now; and its error under its new
// entry (its pixels times their squared distance to it).
struct CellState {
  int64_t error;
  int32_t guessDistance;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The entries in order of red + green + blue. Two colours whose sums differ by
// s are at least s^2 / 3 apart (squared), so the entries near a colour are
// found by walking out from the colour's own sum both ways until the sums
// alone put every further entry beyond the distance sought: a few entries
// measured, and no table whose making a small picture's few cells would not
// repay.
struct SumOrder {
  int count;
  int sums[MaxEntries];  // ascending
  uint8_t entries[MaxEntries];
  int red[MaxEntries];   // the entries' colours in the same order
  int green[MaxEntries];
  int blue[MaxEntries];
};

// Each entry's neighbours, nearest first, as far as its cells need them
// (Phillips' compare-means): a colour at squared distance d from entry g is
// nearer to another entry c, or as near, only if c is within 4 d of g
// (squared; triangle inequality), so a cell measures its last entry's
// neighbours out to 4 d and no others: one or two entries, most often.
struct Neighbours {
  // Squared: every entry at most this far from the entry is listed; -1 when
  // none of the cells needs the entry's list.
  int reach[MaxEntries];
  int count[MaxEntries];
  uint32_t lists[MaxEntries][MaxNeighbours];  // (squared distance << 8) | entry, ascending
};

// What a round knows of the entries besides their colours.
struct EntryFacts {
  SumOrder order;
  Neighbours neighbours;
  Cluster clusters[MaxEntries];  // the pixels that joined each entry
};

int SquaredDistance(const ChosenPalette& palette, int entry, int red, int green, int blue) {
  const int redStep = red - palette.red[entry];
  const int greenStep = green - palette.green[entry];
  const int blueStep = blue - palette.blue[entry];
  return redStep * redStep + greenStep * greenStep + blueStep * blueStep;
}

void MakeSumOrder(const ChosenPalette& palette, SumOrder& order) {
  uint32_t keys[MaxEntries];
  for (int entry = 0; entry < palette.size; ++entry) {
    const uint32_t sum = static_cast<uint32_t>(palette.red[entry] + palette.green[entry] + palette.blue[entry]);
    keys[entry] = sum << 8 | static_cast<uint32_t>(entry);
  }
  std::sort(keys, keys + palette.size);
  order.count = palette.size;
  for (int i = 0; i < palette.size; ++i) {
    order.sums[i] = static_cast<int>(keys[i] >> 8);
    order.entries[i] = static_cast<uint8_t>(keys[i]);
    order.red[i] = palette.red[order.entries[i]];
    order.green[i] = palette.green[order.entries[i]];
    order.blue[i] = palette.blue[order.entries[i]];
  }
}

// Calls visit(i, squared distance) for each entry of order within reach
// (squared) of the colour, and for some beyond it.
template <typename Visit>
void WalkBySum(const SumOrder& order, int red, int green, int blue, const int& reach, Visit visit) {
  const int sum = red + green + blue;
  const int start = static_cast<int>(std::lower_bound(order.sums, order.sums + order.count, sum) - order.sums);
  auto measure = [&](int i) {
    const int step = order.sums[i] - sum;
    if (int64_t{step} * step > 3 * int64_t{reach}) return false;
    const int redStep = red - order.red[i];
    const int greenStep = green - order.green[i];
    const int blueStep = blue - order.blue[i];
    visit(i, redStep * redStep + greenStep * greenStep + blueStep * blueStep);
    return true;
  };
  for (int i = start; i < order.count && measure(i); ++i) {
  }
  for (int i = start - 1; i >= 0 && measure(i); --i) {
  }
}

// The nearest entry (ties to the lower index); guess, an entry or NoGuess,
// only bounds the search.
int FindNearestBySum(const SumOrder& order, const ChosenPalette& palette, int red, int green, int blue,
                     int guess) {
  int best = guess;
  int bestDistance = guess == NoGuess ? INT32_MAX : SquaredDistance(palette, guess, red, green, blue);
  WalkBySum(order, red, green, blue, bestDistance, [&](int i, int distance) {
    const int entry = order.entries[i];
    if (distance < bestDistance || (distance == bestDistance && entry < best)) {
      best = entry;
      bestDistance = distance;
    }
  });
  return best;
}

// The entry's list out to reach (squared), or as much of it as fits.
void ListNeighbours(const SumOrder& order, const ChosenPalette& palette, int entry, int reach,
                    Neighbours& neighbours) {
  uint32_t found[MaxEntries];
  int count = 0;
  WalkBySum(order, palette.red[entry], palette.green[entry], palette.blue[entry], reach, [&](int i, int distance) {
    if (order.entries[i] != entry && distance <= reach) {
      found[count++] = static_cast<uint32_t>(distance) << 8 | order.entries[i];
    }
  });
  std::sort(found, found + count);
  const int kept = std::min(count, MaxNeighbours);
  std::copy(found, found + kept, neighbours.lists[entry]);
  neighbours.count[entry] = kept;
  // Cut short, the list still holds every entry nearer than the first left out.
  neighbours.reach[entry] = kept < count ? static_cast<int>(found[kept] >> 8) - 1 : reach;
}

// The nearest of guess, at squared distance guessDistance from the colour,
// and its neighbours within 4 guessDistance: the others are further than
// 2 sqrt(guessDistance) from guess, hence further than guess from the colour.
int FindNearestNeighbour(const Neighbours& neighbours, const ChosenPalette& palette, const CellState& cell,
                         int guess, int guessDistance) {
  int best = guess;
  int bestDistance = guessDistance;
  const uint32_t* list = neighbours.lists[guess];
  for (int i = 0; i < neighbours.count[guess] && static_cast<int>(list[i] >> 8) <= 4 * guessDistance; ++i) {
    const int entry = static_cast<int>(list[i] & 0xFF);
    const int distance = SquaredDistance(palette, entry, cell.red, cell.green, cell.blue);
    if (distance < bestDistance || (distance == bestDistance && entry < best)) {
      best = entry;
      bestDistance = distance;
    }
  }
  return best;
}

// Lists, for each entry some cell joined last round, the neighbours that
// cell farthest from it needs; notes each cell's distance to its last entry.
void ListNeededNeighbours(const ColourHistogram& histogram, const ChosenPalette& palette, EntryFacts& facts,
                          CellState* states) {
  Neighbours& neighbours = facts.neighbours;
  std::fill(neighbours.reach, neighbours.reach + MaxEntries, -1);
  for (int index = 0; index < histogram.cellCount; ++index) {
    const int guess = histogram.cells[index].entry;
    if (guess >= palette.size) continue;
    CellState& state = states[index];
    state.guessDistance = SquaredDistance(palette, guess, state.red, state.green, state.blue);
    neighbours.reach[guess] = std::max(neighbours.reach[guess], 4 * state.guessDistance);
  }
  for (int entry = 0; entry < palette.size; ++entry) {
    if (neighbours.reach[entry] >= 0) ListNeighbours(facts.order, palette, entry, neighbours.reach[entry], neighbours);
  }
}

// Each cell joined to its nearest entry; its error is its pixels times their
// squared distance to it.
void JoinCells(ColourHistogram& histogram, const ChosenPalette& palette, EntryFacts& facts, CellState* states) {
  MakeSumOrder(palette, facts.order);
  ListNeededNeighbours(histogram, palette, facts, states);
  std::memset(facts.clusters, 0, sizeof(facts.clusters));
  for (int index = 0; index < histogram.cellCount; ++index) {
    HistogramCell& cell = histogram.cells[index];
    CellState& state = states[index];
    // The entry the cell joined last round (or its box's), most often still
    // the nearest, bounds the search.
    const int guess = cell.entry < palette.size ? cell.entry : NoGuess;
    const int entry = guess != NoGuess && 4 * state.guessDistance <= facts.neighbours.reach[guess]
                          ? FindNearestNeighbour(facts.neighbours, palette, state, guess, state.guessDistance)
                          : FindNearestBySum(facts.order, palette, state.red, state.green, state.blue, guess);
    cell.entry = entry;
    Cluster& cluster = facts.clusters[entry];
    cluster.count += cell.count;
    cluster.red += cell.red;
    cluster.green += cell.green;
    cluster.blue += cell.blue;
    state.error = cell.count * SquaredDistance(palette, entry, state.red, state.green, state.blue);
  }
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
bool MoveEntries(ColourHistogram& histogram, int colourCount, ChosenPalette& palette, EntryFacts& facts,
                 CellState* states) {
  JoinCells(histogram, palette, facts, states);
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
  return moved;
}

}  // namespace

bool RefinePalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette) {
  auto* states = static_cast<CellState*>(NewBytes(sizeof(CellState) * static_cast<size_t>(histogram.cellCount)));
  auto* facts = static_cast<EntryFacts*>(NewBytes(sizeof(EntryFacts)));
  const bool ready = states != nullptr && facts != nullptr;
  for (int index = 0; ready && index < histogram.cellCount; ++index) {
    const HistogramCell& cell = histogram.cells[index];
    states[index] = {0, 0, Mean(cell.red, cell.count), Mean(cell.green, cell.count), Mean(cell.blue, cell.count)};
  }
  for (int round = 0; ready && round < MaxRefinementRounds; ++round) {
    if (!MoveEntries(histogram, colourCount, palette, *facts, states)) break;
  }
  std::free(states);
  std::free(facts);
  return ready;
}
