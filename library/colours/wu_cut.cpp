#include "colours/wu_cut.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int FixedShift = 8;  // squared sums over weights kept in 1/256, without 128-bit products
constexpr int MaxSide = 256;   // cells on an axis of the finest grid

using Moments = HistogramCell;

// Cells at coordinates low <= c < high on each axis; the histogram's cells
// from first to last - 1, and their sums.
struct Box {
  int low[3];
  int high[3];
  int first;
  int last;
  HistogramCell sums;
};

// 256 * |sum|^2 / weight, by way of the mean so that no product passes 63 bits.
int64_t SquaredSumOverWeight(const Moments& m) {
  if (m.count == 0) return 0;
  // Most cells of a small picture hold one pixel: the same value, without dividing.
  if (m.count == 1) return (m.red * m.red + m.green * m.green + m.blue * m.blue) << FixedShift;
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

Moments BoxMoments(const HistogramCell* cells, const Box& box) {
  Moments total = {};
  for (int i = box.first; i < box.last; ++i) AddMoments(total, cells[i], 1);
  return total;
}

int64_t Variance(const Box& box) { return box.sums.squares - SquaredSumOverWeight(box.sums); }

bool IsSingleCell(const Box& box) {
  return box.high[0] - box.low[0] == 1 && box.high[1] - box.low[1] == 1 &&
         box.high[2] - box.low[2] == 1;
}

// Cuts box in two at the plane that leaves the least variance; false when no
// plane leaves pixels on both sides. The planes are tried axis by axis, each
// from the lowest, and the first of the best is kept.
bool CutBox(HistogramCell* cells, int bits, Box& box, Box& otherOut) {
  // Each plane's sums on every axis, from one pass over the box's cells.
  Moments planes[3][MaxSide];
  for (int axis = 0; axis < 3; ++axis) {
    std::memset(planes[axis] + box.low[axis], 0, static_cast<size_t>(box.high[axis] - box.low[axis]) * sizeof(Moments));
  }
  for (int i = box.first; i < box.last; ++i) {
    for (int axis = 0; axis < 3; ++axis) AddMoments(planes[axis][CellCoordinate(cells[i], axis, bits)], cells[i], 1);
  }
  const Moments& total = box.sums;
  Moments bestLower = {};
  int64_t bestScore = -1;
  int bestAxis = 0;
  int bestPlane = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int low = box.low[axis];
    const int high = box.high[axis];
    Moments lower = {};
    for (int plane = low + 1; plane < high; ++plane) {
      // After an empty plane the cut leaves what the one before it left:
      // the same score, which cannot beat itself.
      if (planes[axis][plane - 1].count == 0) continue;
      AddMoments(lower, planes[axis][plane - 1], 1);
      Moments upper = total;
      AddMoments(upper, lower, -1);
      if (lower.count == 0 || upper.count == 0) continue;
      // The variance left is the squares minus this: the larger, the better.
      const int64_t score = SquaredSumOverWeight(lower) + SquaredSumOverWeight(upper);
      if (score > bestScore) {
        bestScore = score;
        bestAxis = axis;
        bestPlane = plane;
        bestLower = lower;
      }
    }
  }
  if (bestScore < 0) return false;
  HistogramCell* middle =
      std::partition(cells + box.first, cells + box.last, [&](const HistogramCell& cell) {
        return CellCoordinate(cell, bestAxis, bits) < bestPlane;
      });
  otherOut = box;
  otherOut.low[bestAxis] = bestPlane;
  otherOut.first = static_cast<int>(middle - cells);
  AddMoments(otherOut.sums, bestLower, -1);
  box.high[bestAxis] = bestPlane;
  box.last = otherOut.first;
  box.sums = bestLower;
  return true;
}

uint8_t RoundedMean(int64_t sum, int64_t weight) {
  return static_cast<uint8_t>((sum + weight / 2) / weight);
}

}  // namespace

void CutPalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette) {
  HistogramCell* cells = histogram.cells;
  for (int i = 0; i < histogram.cellCount; ++i) cells[i].squares = SquaredSumOverWeight(cells[i]);
  const int bits = GridBits(histogram.cellShift);
  const int side = 1 << bits;
  Box boxes[MaxExactColours];
  int64_t variances[MaxExactColours];
  boxes[0] = {{0, 0, 0}, {side, side, side}, 0, histogram.cellCount, {}};
  boxes[0].sums = BoxMoments(cells, boxes[0]);
  variances[0] = Variance(boxes[0]);
  int boxCount = 1;
  while (boxCount < colourCount) {
    int widest = 0;
    for (int i = 1; i < boxCount; ++i) {
      if (variances[i] > variances[widest]) widest = i;
    }
    if (variances[widest] <= 0) break;
    if (!CutBox(cells, bits, boxes[widest], boxes[boxCount])) {
      variances[widest] = 0;
      continue;
    }
    for (int i : {widest, boxCount}) {
      variances[i] = IsSingleCell(boxes[i]) ? 0 : Variance(boxes[i]);
    }
    ++boxCount;
  }
  palette.size = 0;
  for (int i = 0; i < boxCount; ++i) {
    const Moments& m = boxes[i].sums;
    if (m.count == 0) continue;
    palette.red[palette.size] = RoundedMean(m.red, m.count);
    palette.green[palette.size] = RoundedMean(m.green, m.count);
    palette.blue[palette.size] = RoundedMean(m.blue, m.count);
    for (int cell = boxes[i].first; cell < boxes[i].last; ++cell) cells[cell].entry = palette.size;
    ++palette.size;
  }
}
