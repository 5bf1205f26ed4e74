#include "colours/wu_cut.h"

#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int WuSide = (1 << HistogramBits) + 1;  // 65: index 0 is an empty border for the sums
constexpr int FixedShift = 8;  // squared sums over weights kept in 1/256, without 128-bit products

// Sums over a set of pixels; in the grid, over every cell up to and including this one.
struct Moments {
  int64_t weight;
  int64_t red;
  int64_t green;
  int64_t blue;
  int64_t squares;  // 256 * sum of red^2 + green^2 + blue^2, each cell's pixels taken at its mean
};

// Lower bounds exclusive, upper bounds inclusive, in grid indices 0 .. 64.
struct Box {
  int low[3];
  int high[3];
};

int GridIndex(int red, int green, int blue) { return (red * WuSide + green) * WuSide + blue; }

// 256 * |sum|^2 / weight, by way of the mean so that no product passes 63 bits.
int64_t SquaredSumOverWeight(const Moments& m) {
  if (m.weight == 0) return 0;
  int64_t total = 0;
  for (int64_t sum : {m.red, m.green, m.blue}) total += ((sum << FixedShift) / m.weight) * sum;
  return total;
}

void AddMoments(Moments& to, const Moments& from, int sign) {
  to.weight += sign * from.weight;
  to.red += sign * from.red;
  to.green += sign * from.green;
  to.blue += sign * from.blue;
  to.squares += sign * from.squares;
}

// The box's sums from the cumulative grid by inclusion and exclusion of its eight corners.
Moments BoxMoments(const Moments* grid, const Box& box) {
  Moments total = {};
  for (int corner = 0; corner < 8; ++corner) {
    const int r = corner & 1 ? box.high[0] : box.low[0];
    const int g = corner & 2 ? box.high[1] : box.low[1];
    const int b = corner & 4 ? box.high[2] : box.low[2];
    const int lowCorners = !(corner & 1) + !(corner & 2) + !(corner & 4);
    AddMoments(total, grid[GridIndex(r, g, b)], lowCorners % 2 == 0 ? 1 : -1);
  }
  return total;
}

int64_t Variance(const Moments* grid, const Box& box) {
  const Moments m = BoxMoments(grid, box);
  return m.squares - SquaredSumOverWeight(m);
}

bool IsSingleCell(const Box& box) {
  return box.high[0] - box.low[0] == 1 && box.high[1] - box.low[1] == 1 &&
         box.high[2] - box.low[2] == 1;
}

// Cuts box in two at the plane that leaves the least variance; false when no
// plane leaves pixels on both sides.
bool CutBox(const Moments* grid, Box& box, Box& otherOut) {
  int64_t bestScore = -1;
  int bestAxis = 0;
  int bestPlane = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (int plane = box.low[axis] + 1; plane < box.high[axis]; ++plane) {
      Box lower = box;
      lower.high[axis] = plane;
      Box upper = box;
      upper.low[axis] = plane;
      const Moments lowerSums = BoxMoments(grid, lower);
      const Moments upperSums = BoxMoments(grid, upper);
      if (lowerSums.weight == 0 || upperSums.weight == 0) continue;
      // The variance left is the squares minus this: the larger, the better.
      const int64_t score = SquaredSumOverWeight(lowerSums) + SquaredSumOverWeight(upperSums);
      if (score > bestScore) {
        bestScore = score;
        bestAxis = axis;
        bestPlane = plane;
      }
    }
  }
  if (bestScore < 0) return false;
  otherOut = box;
  otherOut.low[bestAxis] = bestPlane;
  box.high[bestAxis] = bestPlane;
  return true;
}

// The histogram's cells one step in from the border, then made cumulative along each axis.
void FillGrid(const ColourHistogram& histogram, Moments* grid) {
  constexpr int Mask = (1 << HistogramBits) - 1;
  for (int index = 0; index < HistogramCells; ++index) {
    const HistogramCell& cell = histogram.cells[index];
    if (cell.count == 0) continue;
    Moments m = {cell.count, static_cast<int64_t>(cell.red), static_cast<int64_t>(cell.green),
                 static_cast<int64_t>(cell.blue), 0};
    m.squares = SquaredSumOverWeight(m);
    const int r = (index >> (2 * HistogramBits)) + 1;
    const int g = ((index >> HistogramBits) & Mask) + 1;
    const int b = (index & Mask) + 1;
    grid[GridIndex(r, g, b)] = m;
  }
  for (int r = 1; r < WuSide; ++r) {
    for (int g = 1; g < WuSide; ++g) {
      for (int b = 1; b < WuSide; ++b) AddMoments(grid[GridIndex(r, g, b)], grid[GridIndex(r, g, b - 1)], 1);
    }
  }
  for (int r = 1; r < WuSide; ++r) {
    for (int g = 1; g < WuSide; ++g) {
      for (int b = 1; b < WuSide; ++b) AddMoments(grid[GridIndex(r, g, b)], grid[GridIndex(r, g - 1, b)], 1);
    }
  }
  for (int r = 1; r < WuSide; ++r) {
    for (int g = 1; g < WuSide; ++g) {
      for (int b = 1; b < WuSide; ++b) AddMoments(grid[GridIndex(r, g, b)], grid[GridIndex(r - 1, g, b)], 1);
    }
  }
}

uint8_t RoundedMean(int64_t sum, int64_t weight) {
  return static_cast<uint8_t>((sum + weight / 2) / weight);
}

}  // namespace

ZelStatus CutPalette(const ColourHistogram& histogram, int colourCount, ChosenPalette& palette) {
  auto* grid = static_cast<Moments*>(std::calloc(WuSide * WuSide * WuSide, sizeof(Moments)));
  if (grid == nullptr) return ZelOutOfMemory;
  FillGrid(histogram, grid);
  Box boxes[MaxExactColours];
  int64_t variances[MaxExactColours];
  boxes[0] = {{0, 0, 0}, {WuSide - 1, WuSide - 1, WuSide - 1}};
  variances[0] = Variance(grid, boxes[0]);
  int boxCount = 1;
  while (boxCount < colourCount) {
    int widest = 0;
    for (int i = 1; i < boxCount; ++i) {
      if (variances[i] > variances[widest]) widest = i;
    }
    if (variances[widest] <= 0) break;
    if (!CutBox(grid, boxes[widest], boxes[boxCount])) {
      variances[widest] = 0;
      continue;
    }
    for (int i : {widest, boxCount}) {
      variances[i] = IsSingleCell(boxes[i]) ? 0 : Variance(grid, boxes[i]);
    }
    ++boxCount;
  }
  palette.size = 0;
  for (int i = 0; i < boxCount; ++i) {
    const Moments m = BoxMoments(grid, boxes[i]);
    if (m.weight == 0) continue;
    palette.red[palette.size] = RoundedMean(m.red, m.weight);
    palette.green[palette.size] = RoundedMean(m.green, m.weight);
    palette.blue[palette.size] = RoundedMean(m.blue, m.weight);
    ++palette.size;
  }
  std::free(grid);
  return ZelOk;
}
