#include "colours/palette_refinement.h"

#include <cstdlib>
#include <cstring>

#include "memory/allocation.h"

namespace {

struct Cluster {
  int64_t count;
  int64_t red;
  int64_t green;
  int64_t blue;
};

uint8_t Mean(int64_t sum, int64_t count) { return static_cast<uint8_t>((sum + count / 2) / count); }

// Each cell joined to its nearest entry; errors[cell] is its pixels times
// their squared distance to it.
void JoinCells(const ColourHistogram& histogram, NearestColour& search, const ChosenPalette& palette,
               Cluster* clusters, int64_t* errors) {
  SetSearchPalette(search, palette.red, palette.green, palette.blue, palette.size, -1);
  std::memset(clusters, 0, sizeof(Cluster) * MaxEntries);
  for (int index = 0; index < histogram.cellCount; ++index) {
    const HistogramCell& cell = histogram.cells[index];
    const int red = Mean(cell.red, cell.count);
    const int green = Mean(cell.green, cell.count);
    const int blue = Mean(cell.blue, cell.count);
    const int entry = FindNearest(search, red, green, blue);
    Cluster& cluster = clusters[entry];
    cluster.count += cell.count;
    cluster.red += cell.red;
    cluster.green += cell.green;
    cluster.blue += cell.blue;
    const int redStep = red - palette.red[entry];
    const int greenStep = green - palette.green[entry];
    const int blueStep = blue - palette.blue[entry];
    errors[index] = cell.count * (redStep * redStep + greenStep * greenStep + blueStep * blueStep);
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
bool MoveEntries(const ColourHistogram& histogram, NearestColour& search, int colourCount,
                 ChosenPalette& palette, Cluster* clusters, int64_t* errors) {
  JoinCells(histogram, search, palette, clusters, errors);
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

bool RefinePalette(const ColourHistogram& histogram, NearestColour& search, int colourCount,
                   ChosenPalette& palette) {
  auto* errors = static_cast<int64_t*>(NewBytes(sizeof(int64_t) * static_cast<size_t>(histogram.cellCount)));
  auto* clusters = static_cast<Cluster*>(NewBytes(sizeof(Cluster) * MaxEntries));
  const bool ready = errors != nullptr && clusters != nullptr;
  for (int round = 0; ready && round < MaxRefinementRounds; ++round) {
    if (!MoveEntries(histogram, search, colourCount, palette, clusters, errors)) break;
  }
  std::free(errors);
  std::free(clusters);
  return ready;
}
