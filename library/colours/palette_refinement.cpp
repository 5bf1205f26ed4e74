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
// A list costs about as much as this many walks over all the entries: an
// entry that did not move has its cells walk the movers instead while that
// costs less.
constexpr int MoverWalksForAList = 2;

uint8_t Mean(int64_t sum, int64_t count) {
  // Most cells of a small picture hold one pixel: their sum is their mean, without dividing.
  return static_cast<uint8_t>(count == 1 ? sum : (sum + count / 2) / count);
}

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
// A list is made when a cell first needs it.
struct Neighbours {
  int needed[MaxEntries];  // squared: 4 d of the entry's farthest cell; -1 when it has none
  int cells[MaxEntries];   // that joined the entry last round
  int reach[MaxEntries];   // squared: every entry this close is listed; -1 before the list is made
  int count[MaxEntries];
  uint32_t lists[MaxEntries][MaxNeighbours];  // (squared distance << 8) | entry, ascending
};

// What a round knows of the entries besides their colours.
struct EntryFacts {
  SumOrder order;
  Neighbours neighbours;
  // The entries that moved in the last round (or are new there), and which
  // those are; while settled, each cell's entry was its nearest before they
  // moved.
  SumOrder movers;
  bool moved[MaxEntries];
  bool settled;
  Cluster clusters[MaxEntries];  // the pixels that joined each entry
};

int SquaredDistance(const ChosenPalette& palette, int entry, int red, int green, int blue) {
  const int redStep = red - palette.red[entry];
  const int greenStep = green - palette.green[entry];
  const int blueStep = blue - palette.blue[entry];
  return redStep * redStep + greenStep * greenStep + blueStep * blueStep;
}

// The entries for which take[entry] holds (all when take is null).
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

struct Nearest {
  int entry;     // ties to the lower index
  int distance;  // squared
};

constexpr Nearest NoneYet = {NoGuess, INT32_MAX};

// Whether entry, at squared distance distance, is nearer than best, or as near with a lower index.
bool Beats(int entry, int distance, const Nearest& best) {
  return distance < best.distance || (distance == best.distance && entry < best.entry);
}

// The nearest of guess (an entry and its distance, or NoneYet) and the
// entries in order, walking out from the colour's sum.
Nearest FindNearestBySum(const SumOrder& order, int red, int green, int blue, Nearest guess) {
  Nearest best = guess;
  const int sum = red + green + blue;
  const int start = static_cast<int>(std::lower_bound(order.sums, order.sums + order.count, sum) - order.sums);
  auto measure = [&](int i) {
    const int step = order.sums[i] - sum;
    if (int64_t{step} * step > 3 * int64_t{best.distance}) return false;
    const int redStep = red - order.red[i];
    const int greenStep = green - order.green[i];
    const int blueStep = blue - order.blue[i];
    const int distance = redStep * redStep + greenStep * greenStep + blueStep * blueStep;
    if (Beats(order.entries[i], distance, best)) best = {order.entries[i], distance};
    return true;
  };
  for (int i = start; i < order.count && measure(i); ++i) {
  }
  for (int i = start - 1; i >= 0 && measure(i); --i) {
  }
  return best;
}

// floor(sqrt(value)), digit by digit in base 4: integers only.
uint32_t FloorSquareRoot(uint32_t value) {
  uint32_t root = 0;
  for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

// The entry's list out to reach (squared), or as much of it as fits. Only
// the entries whose sums are within sqrt(3 reach) of the entry's can be
// within reach: those are measured, one after the other.
void ListNeighbours(const SumOrder& order, const ChosenPalette& palette, int entry, int reach,
                    Neighbours& neighbours) {
  const int red = palette.red[entry];
  const int green = palette.green[entry];
  const int blue = palette.blue[entry];
  const int sum = red + green + blue;
  const int window = static_cast<int>(FloorSquareRoot(3 * static_cast<uint32_t>(reach)));
  const int first = static_cast<int>(std::lower_bound(order.sums, order.sums + order.count, sum - window) - order.sums);
  const int end = static_cast<int>(std::upper_bound(order.sums, order.sums + order.count, sum + window) - order.sums);
  uint32_t found[MaxEntries];
  int count = 0;
  for (int i = first; i < end; ++i) {
    const int redStep = red - order.red[i];
    const int greenStep = green - order.green[i];
    const int blueStep = blue - order.blue[i];
    const int distance = redStep * redStep + greenStep * greenStep + blueStep * blueStep;
    if (distance <= reach && order.entries[i] != entry) {
      found[count++] = static_cast<uint32_t>(distance) << 8 | order.entries[i];
    }
  }
  std::sort(found, found + count);
  const int kept = std::min(count, MaxNeighbours);
  std::copy(found, found + kept, neighbours.lists[entry]);
  neighbours.count[entry] = kept;
  // Cut short, the list still holds every entry nearer than the first left out.
  neighbours.reach[entry] = kept < count ? static_cast<int>(found[kept] >> 8) - 1 : reach;
}

// The nearest of guess, at squared distance d from the colour, and its
// neighbours within 4 d: the others are further than 2 sqrt(d) from guess,
// hence further than guess from the colour.
Nearest FindNearestNeighbour(const Neighbours& neighbours, const ChosenPalette& palette, const CellState& cell,
                             Nearest guess) {
  Nearest best = guess;
  const uint32_t* list = neighbours.lists[guess.entry];
  for (int i = 0; i < neighbours.count[guess.entry] && static_cast<int>(list[i] >> 8) <= 4 * guess.distance; ++i) {
    const int entry = static_cast<int>(list[i] & 0xFF);
    const int distance = SquaredDistance(palette, entry, cell.red, cell.green, cell.blue);
    if (Beats(entry, distance, best)) best = {entry, distance};
  }
  return best;
}

// Notes each cell's distance to the entry it joined last round (or its
// box's), and how far each entry's list must reach for its cells.
void NoteNeededReach(const ColourHistogram& histogram, const ChosenPalette& palette, Neighbours& neighbours,
                     CellState* states) {
  std::fill(neighbours.needed, neighbours.needed + MaxEntries, -1);
  std::fill(neighbours.reach, neighbours.reach + MaxEntries, -1);
  std::fill(neighbours.cells, neighbours.cells + MaxEntries, 0);
  for (int index = 0; index < histogram.cellCount; ++index) {
    const int guess = histogram.cells[index].entry;
    if (guess >= palette.size) continue;
    CellState& state = states[index];
    state.guessDistance = SquaredDistance(palette, guess, state.red, state.green, state.blue);
    neighbours.needed[guess] = std::max(neighbours.needed[guess], 4 * state.guessDistance);
    ++neighbours.cells[guess];
  }
}

// The nearest entry to a cell's colour; guess is the entry it joined last
// round (or its box's), most often still the nearest.
Nearest FindNearestEntry(EntryFacts& facts, const ChosenPalette& palette, const CellState& cell, int guess) {
  if (guess == NoGuess) return FindNearestBySum(facts.order, cell.red, cell.green, cell.blue, NoneYet);
  const Nearest last = {guess, cell.guessDistance};
  // An entry that did not move still beats every other entry that did not
  // move, as it did last round, ties included: only the movers can take the
  // cell from it.
  Neighbours& neighbours = facts.neighbours;
  if (facts.settled && !facts.moved[guess] &&
      neighbours.cells[guess] * facts.movers.count <= MoverWalksForAList * facts.order.count) {
    return FindNearestBySum(facts.movers, cell.red, cell.green, cell.blue, last);
  }
  if (neighbours.reach[guess] < 0) ListNeighbours(facts.order, palette, guess, neighbours.needed[guess], neighbours);
  if (4 * cell.guessDistance <= neighbours.reach[guess]) return FindNearestNeighbour(neighbours, palette, cell, last);
  return FindNearestBySum(facts.order, cell.red, cell.green, cell.blue, last);
}

// Each cell joined to its nearest entry; its error is its pixels times their
// squared distance to it.
void JoinCells(ColourHistogram& histogram, const ChosenPalette& palette, EntryFacts& facts, CellState* states) {
  MakeSumOrder(palette, nullptr, facts.order);
  NoteNeededReach(histogram, palette, facts.neighbours, states);
  std::memset(facts.clusters, 0, sizeof(facts.clusters));
  for (int index = 0; index < histogram.cellCount; ++index) {
    HistogramCell& cell = histogram.cells[index];
    CellState& state = states[index];
    const Nearest nearest = FindNearestEntry(facts, palette, state, cell.entry < palette.size ? cell.entry : NoGuess);
    cell.entry = nearest.entry;
    Cluster& cluster = facts.clusters[nearest.entry];
    cluster.count += cell.count;
    cluster.red += cell.red;
    cluster.green += cell.green;
    cluster.blue += cell.blue;
    state.error = cell.count * nearest.distance;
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
bool MoveEntries(ColourHistogram& histogram, int colourCount, ChosenPalette& palette, EntryFacts& facts,
                 CellState* states) {
  JoinCells(histogram, palette, facts, states);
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
    states[index] = {0, 0, Mean(cell.red, cell.count), Mean(cell.green, cell.count), Mean(cell.blue, cell.count)};
  }
  if (ready) facts->settled = false;  // the cells hold their boxes' entries, not yet their nearest
  for (int round = 0; ready && round < MaxRefinementRounds; ++round) {
    if (!MoveEntries(histogram, colourCount, palette, *facts, states)) break;
  }
  std::free(states);
  std::free(facts);
  return ready;
}
