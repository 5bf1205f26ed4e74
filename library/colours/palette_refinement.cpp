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

// The entries in order of red + green + blue. Two colours whose sums differ by
// s are at least s^2 / 3 apart (squared), so the nearest entry is found by
// walking out from the colour's own sum both ways until the sums alone put
// every further entry beyond the best so far: a few entries measured, and no
// table whose making a small picture's few cells would not repay.
// A colour less than half as far from an entry as the entry's closest
// neighbour is from it has that entry for its nearest, without a walk
// (triangle inequality; strictly less, so no other entry can tie).
struct SumOrder {
  int count;
  int sums[MaxEntries];  // ascending
  uint8_t entries[MaxEntries];
  int red[MaxEntries];   // the entries' colours in the same order
  int green[MaxEntries];
  int blue[MaxEntries];
  int64_t clearance[MaxEntries];  // by entry: squared distance to its closest other entry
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
  for (int i = 0; i < palette.size; ++i) {
    int64_t closest = INT64_MAX / 4;
    auto measure = [&](int j) {
      const int step = order.sums[j] - order.sums[i];
      if (int64_t{step} * step > 3 * closest) return false;
      closest = std::min<int64_t>(closest, SquaredDistance(palette, order.entries[j], palette.red[order.entries[i]],
                                                           palette.green[order.entries[i]],
                                                           palette.blue[order.entries[i]]));
      return true;
    };
    for (int j = i + 1; j < palette.size && measure(j); ++j) {
    }
    for (int j = i - 1; j >= 0 && measure(j); --j) {
    }
    order.clearance[order.entries[i]] = closest;
  }
}

// The nearest entry (ties to the lower index); guess, an entry or NoGuess,
// only bounds the search.
int FindNearestBySum(const SumOrder& order, const ChosenPalette& palette, int red, int green, int blue,
                     int guess) {
  int best = guess;
  int64_t bestDistance = guess == NoGuess ? INT64_MAX / 4 : SquaredDistance(palette, guess, red, green, blue);
  if (guess != NoGuess && 4 * bestDistance < order.clearance[guess]) return guess;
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

// Each cell joined to its nearest entry; errors[cell] is its pixels times
// their squared distance to it.
void JoinCells(ColourHistogram& histogram, const ChosenPalette& palette, NearestColour* lists,
               Cluster* clusters, int64_t* errors) {
  SumOrder order;
  if (lists != nullptr) {
    SetSearchPalette(*lists, palette.red, palette.green, palette.blue, palette.size, -1);
  } else {
    MakeSumOrder(palette, order);
  }
  std::memset(clusters, 0, sizeof(Cluster) * MaxEntries);
  for (int index = 0; index < histogram.cellCount; ++index) {
    HistogramCell& cell = histogram.cells[index];
    const int red = Mean(cell.red, cell.count);
    const int green = Mean(cell.green, cell.count);
    const int blue = Mean(cell.blue, cell.count);
    // The entry the cell joined last round (or its box's), most often still
    // the nearest, bounds the search.
    const int guess = cell.entry < palette.size ? cell.entry : NoGuess;
    const int entry = lists != nullptr ? FindNearest(*lists, red, green, blue)
                                       : FindNearestBySum(order, palette, red, green, blue, guess);
    cell.entry = entry;
    Cluster& cluster = clusters[entry];
    cluster.count += cell.count;
    cluster.red += cell.red;
    cluster.green += cell.green;
    cluster.blue += cell.blue;
    errors[index] = cell.count * SquaredDistance(palette, entry, red, green, blue);
  }
}

// The entry moved to the cell worst served; false when every cell is met exactly.
bool MoveToWorstServed(const ColourHistogram& histogram, int64_t* errors, ChosenPalette& palette, int entry) {
  int worst = -1;
  for (int index = 0; index < histogram.cellCount; ++index) {
    if (errors[index] > 0 && (worst < 0 || errors[index] > errors[worst])) worst = index;
  }
  if (worst < 0) return false;
  errors[worst] = 0;  // served now; the next empty entry takes another
  const HistogramCell& cell = histogram.cells[worst];
  palette.red[entry] = Mean(cell.red, cell.count);
  palette.green[entry] = Mean(cell.green, cell.count);
  palette.blue[entry] = Mean(cell.blue, cell.count);
  return true;
}

// One round; false when no entry moved.
bool MoveEntries(ColourHistogram& histogram, int colourCount, ChosenPalette& palette, NearestColour* lists,
                 Cluster* clusters, int64_t* errors) {
  JoinCells(histogram, palette, lists, clusters, errors);
  bool moved = false;
  int kept = 0;  // entries that stay in the palette, packed to the front
  for (int entry = 0; entry < colourCount; ++entry) {
    const Cluster& cluster = clusters[entry];
    if (entry >= palette.size || cluster.count == 0) {
      if (!MoveToWorstServed(histogram, errors, palette, kept)) continue;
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
  auto* errors = static_cast<int64_t*>(NewBytes(sizeof(int64_t) * static_cast<size_t>(histogram.cellCount)));
  auto* clusters = static_cast<Cluster*>(NewBytes(sizeof(Cluster) * MaxEntries));
  const bool ready = errors != nullptr && clusters != nullptr;
  // Either search gives the same entries; without the lists' memory, the walk.
  NearestColour* lists = ready && histogram.cellCount >= ListedCellCount ? NewNearestColour() : nullptr;
  for (int round = 0; ready && round < MaxRefinementRounds; ++round) {
    if (!MoveEntries(histogram, colourCount, palette, lists, clusters, errors)) break;
  }
  FreeNearestColour(lists);
  std::free(errors);
  std::free(clusters);
  return ready;
}
