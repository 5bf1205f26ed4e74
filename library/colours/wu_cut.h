// Wu's variance-minimising cut ("Efficient Statistical Computations for
// Optimal Color Quantization", Graphics Gems II): the RGB cube, in the
// histogram's 64 x 64 x 64 grid (finer than the paper's 32 steps: 0.1 dB more
// after refinement), is cut into boxes one plane at a time, always the box of
// largest variance and where the cut leaves the least; each box gives the mean
// colour of its pixels. The cut's moment tables are the histogram's own cells,
// made cumulative in place for it and taken back to the cells' sums after.
#pragma once

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"

// palette.size set to the boxes made: colourCount, or fewer when the
// histogram has fewer cells to part. The histogram holds the whole grid (no
// KeepFilledCells yet); its counts and sums come back as they were, each
// cell's squares left set.
void CutPalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette);
