// A frame's palette and colour indices: its own colours exactly when they
// fit, else a palette chosen for it as for a still picture; and the indices
// moved into a table already in force when that table holds every colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "animation/frame_rows.h"
#include "colours/colour_mapping.h"
#include "writing/gif_picture.h"

// Whether row y of the rows is one RGBA pixel throughout, and which.
using UniformRowFn = bool (*)(void* context, int y, uint32_t* pixel);

// rows (read twice) to palette and indices (FrameRows of the rows' size, a
// byte a pixel). A row that uniform says is all one pixel is read only when
// the palette is chosen, not for the exact colours. Pixels under half opacity
// take the transparent entry; withTransparent gives the palette one even
// when no pixel needs it. maxColours counts it. Without mayReduce, rows of
// more colours only set palette.reduced and leave indices as they were.
ZelStatus ChooseFrameColours(const RgbaRows& rows, UniformRowFn uniform, int maxColours, bool dither,
                             bool withTransparent, bool mayReduce, ChosenPalette& palette, FrameRows& indices);

// When table's first tableEntries entries hold every colour of palette that
// indices use, and (if palette has a transparent entry) one entry more that
// none of them uses: indices re-pointed into the table, transparentIndex set
// to that spare entry (or -1), and true. Otherwise nothing changes.
bool MoveToTable(const ChosenPalette& palette, const ColourTable& table, int tableEntries, FrameRows& indices,
                 int& transparentIndex);
