#include "colours/palette_refinement.h"

#include <cstring>

namespace {

struct Cluster {
  int64_t count;
  int64_t red;
  int64_t green;
  int64_t blue;
};

uint8_t Mean(int64_t sum, int64_t count) { return static_cast<uint8_t>((sum + count / 2) / count); }

// One round; false when no entry moved.
bool MoveEntries(const ColourHistogram& histogram, NearestColour& search, ChosenPalette& palette) {
  SetSearchPalette(search, palette.red, palette.green, palette.blue, palette.size, -1);
  Cluster clusters[MaxEntries];
  std::memset(clusters, 0, sizeof clusters);
  for (int index = 0; index < histogram.cellCount; ++index) {
    const HistogramCell& cell = histogram.cells[index];
    const int entry = FindNearest(search, Mean(cell.red, cell.count), Mean(cell.green, cell.count),
                                  Mean(cell.blue, cell.count));
    Cluster& cluster = clusters[entry];
    cluster.count += cell.count;
    cluster.red += cell.red;
    cluster.green += cell.green;
    cluster.blue += cell.blue;
  }
  bool moved = false;
  for (int entry = 0; entry < palette.size; ++entry) {
    const Cluster& cluster = clusters[entry];
    if (cluster.count == 0) continue;
    const uint8_t red = Mean(cluster.red, cluster.count);
    const uint8_t green = Mean(cluster.green, cluster.count);
    const uint8_t blue = Mean(cluster.blue, cluster.count);
    moved |= red != palette.red[entry] || green != palette.green[entry] || blue != palette.blue[entry];
    palette.red[entry] = red;
    palette.green[entry] = green;
    palette.blue[entry] = blue;
  }
  return moved;
}

}  // namespace

void RefinePalette(const ColourHistogram& histogram, NearestColour& search, ChosenPalette& palette) {
  for (int round = 0; round < MaxRefinementRounds; ++round) {
    if (!MoveEntries(histogram, search, palette)) break;
  }
}
