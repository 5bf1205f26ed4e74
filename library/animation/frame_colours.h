// A frame's palette and colour indices: its own colours exactly when they
// fit, else a palette chosen for it as for a still picture; and the indices
// moved into a table already in force when that table holds every colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "colours/colour_mapping.h"
#include "writing/gif_picture.h"

// rows (read twice) to palette and indices (width * height bytes, row after
// row). Pixels under half opacity take the transparent entry; withTransparent
// gives the palette one even when no pixel needs it. maxColours counts it.
ZelStatus ChooseFrameColours(const RgbaRows& rows, int maxColours, bool dither, bool withTransparent,
                             ChosenPalette& palette, uint8_t* indices);

// When table's first tableEntries entries hold every colour of palette that
// indices use, and (if palette has a transparent entry) one entry more that
// none of them uses: indices re-pointed into the table, transparentIndex set
// to that spare entry (or -1), and true. Otherwise nothing changes.
bool MoveToTable(const ChosenPalette& palette, const ColourTable& table, int tableEntries, uint8_t* indices,
                 size_t count, int& transparentIndex);
