// Lloyd's k-means refinement of a palette over the histogram: each cell, at
// the mean colour of its pixels, joins its nearest entry; each entry moves to
// the mean of the pixels that joined it; until no entry moves or
// MaxRefinementRounds have run.
#pragma once

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"
#include "colours/nearest_colour.h"

constexpr int MaxRefinementRounds = 6;

// histogram holds its filled cells only (KeepFilledCells); palette holds
// opaque entries only; search is the scratch it is measured with.
void RefinePalette(const ColourHistogram& histogram, NearestColour& search, ChosenPalette& palette);
