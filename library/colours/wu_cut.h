// Wu's variance-minimising cut ("Efficient Statistical Computations for
// Optimal Color Quantization", Graphics Gems II): the RGB cube, in the
// histogram's grid (64 steps a channel, finer than the paper's 32: 0.1 dB
// more after refinement), is cut into boxes one plane at a time, always the
// box of largest variance and where the cut leaves the least; each box gives
// the mean colour of its pixels. Instead of the paper's cumulative moment
// tables over the whole grid, each box holds a run of the histogram's cells,
// and a cut sums them plane by plane on each axis: the work grows with the
// cells met, and the sums, hence the boxes, are the tables' own.
#pragma once

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"

// palette.size set to the boxes made: colourCount, or fewer when the
// histogram has fewer cells to part. The cells are reordered and each one's
// squares and entry set; their counts and sums stay as counted.
void CutPalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette);
