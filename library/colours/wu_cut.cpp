#include "colours/wu_cut.h"

#include <initializer_list>

namespace {

constexpr int FixedShift = 8;  // squared sums over weights kept in 1/256, without 128-bit products

// The histogram's cells serve as Wu's moments: each, while the cut runs, the
// sums over every cell up to and including it; a box's sums are a cell too.
using Moments = HistogramCell;

// Lower bounds exclusive, upper bounds inclusive, in grid indices 0 .. 64.
struct Box {
  int low[3];
  int high[3];
};

// 256 * |sum|^2 / weight, by way of the mean so that no product passes 63 bits.
int64_t SquaredSumOverWeight(const Moments& m) {
  if (m.count == 0) return 0;
  int64_t total = 0;
  for (int64_t sum : {m.red, m.green, m.blue}) total += ((sum << FixedShift) / m.count) * sum;
  return total;
}

void AddMoments(Moments& to, const Moments& from, int sign) {
  to.count += sign * from.count;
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
    AddMoments(total, grid[HistogramIndex(r, g, b)], lowCorners % 2 == 0 ? 1 : -1);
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
      if (lowerSums.count == 0 || upperSums.count == 0) continue;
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

constexpr int AxisSteps[] = {1, HistogramSide, HistogramSide * HistogramSide};  // blue, green, red

// Each cell's squares set, then the cells made cumulative along each axis:
// walking up, each cell plus the one before it.
void Accumulate(Moments* grid) {
  for (int index = 0; index < HistogramCells; ++index) grid[index].squares = SquaredSumOverWeight(grid[index]);
  for (int step : AxisSteps) {
    for (int r = 1; r < HistogramSide; ++r) {
      for (int g = 1; g < HistogramSide; ++g) {
        for (int b = 1; b < HistogramSide; ++b) {
          const int index = HistogramIndex(r, g, b);
          AddMoments(grid[index], grid[index - step], 1);
        }
      }
    }
  }
}

// Accumulate undone, exactly (integer sums): walking down, each cell less
// the one before it, which still holds its running sum.
void Separate(Moments* grid) {
  for (int step : AxisSteps) {
    for (int r = HistogramSide - 1; r >= 1; --r) {
      for (int g = HistogramSide - 1; g >= 1; --g) {
        for (int b = HistogramSide - 1; b >= 1; --b) {
          const int index = HistogramIndex(r, g, b);
          AddMoments(grid[index], grid[index - step], -1);
        }
      }
    }
  }
}

uint8_t RoundedMean(int64_t sum, int64_t weight) {
  return static_cast<uint8_t>((sum + weight / 2) / weight);
}

}  // namespace

void CutPalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette) {
  Moments* grid = histogram.cells;
  Accumulate(grid);
  Box boxes[MaxExactColours];
  int64_t variances[MaxExactColours];
  boxes[0] = {{0, 0, 0}, {HistogramSide - 1, HistogramSide - 1, HistogramSide - 1}};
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
    if (m.count == 0) continue;
    palette.red[palette.size] = RoundedMean(m.red, m.count);
    palette.green[palette.size] = RoundedMean(m.green, m.count);
    palette.blue[palette.size] = RoundedMean(m.blue, m.count);
    ++palette.size;
  }
  Separate(grid);
}
