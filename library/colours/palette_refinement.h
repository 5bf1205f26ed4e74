// Lloyd's k-means refinement of a palette over the histogram: each cell, at
// the mean colour of its pixels, joins its nearest entry; each entry moves to
// the mean of the pixels that joined it; until no entry moves or
// MaxRefinementRounds have run. An entry no pixel joined, and each one the
// palette lacks below colourCount, moves to the cell worst served (the most
// pixels times squared distance to their entry), so that every entry is used
// while some cell is not met exactly.
#pragma once

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"

constexpr int MaxRefinementRounds = 6;

// histogram is Wu's cut's (each cell's entry set); palette holds opaque
// entries only, at most colourCount. False when memory runs out.
bool RefinePalette(ColourHistogram& histogram, int colourCount, ChosenPalette& palette);
