// From RGBA rows to a GIF palette and colour indices: the picture's own
// colours when there are few enough, else a palette chosen for it, and each
// row mapped to that palette with or without error diffusion.
#pragma once

#include <cstdint>

#include "bitmap_to_gif.h"

// Where the colours come from: row y (0 = top) as width * 4 bytes of red,
// green, blue, alpha; the rows may be read several times.
struct RgbaRows {
  int32_t width;
  int32_t height;
  void* context;
  // Gives the row, in buffer (width * 4 bytes) or elsewhere; null when it
  // cannot be had (the picture turned out damaged).
  const uint8_t* (*read)(void* context, int y, uint8_t* buffer);
  // Rows alikeStart to alikeStart + alikeCount - 1 are known to be alike
  // (those past the end of a file cut short): the first is read for them
  // all, and mapped only until its indices repeat. 0 rows: none known.
  int32_t alikeStart = 0;
  int32_t alikeCount = 0;
};

// The entries: the opaque colours by ascending 0xRRGGBB value, then the
// transparent entry (red, green and blue 0) when the picture has one.
struct ChosenPalette {
  int size;                  // entries used, 1 to 256, the transparent one included
  uint8_t red[256];
  uint8_t green[256];
  uint8_t blue[256];
  int transparentIndex;      // the entry of every pixel under half opacity (alpha < 128), or -1
  bool reduced;              // the picture had more colours than the palette holds
};

// Reads every row once (a run of rows alike once for all; twice when a
// reduced picture's colours crowd into fewer 4-level cells than the palette
// has entries), and stops with ZelDamagedBitmap at a row that cannot be had.
// maxColours is 2 to 256 (else ZelBadOptions) and
// counts the transparent entry. A picture of no more colours than that gets
// exactly its own; any other, Wu's cut of its histogram refined by k-means.
// Same bytes on every build: integer arithmetic only.
ZelStatus ChoosePalette(const RgbaRows& rows, int maxColours, ChosenPalette& palette);

struct RowMapper;  // error rows and lookup caches of one mapping pass

// Rows are mapped top to bottom; dithering diffuses each pixel's error to
// those beside and below it, and applies only to a reduced palette (the
// picture's own colours are met exactly). Without it every pixel gets its
// nearest entry (least squared RGB distance, ties to the lower index).
// Null when memory runs out.
RowMapper* StartMapping(const ChosenPalette& palette, int32_t width, bool dither);
// The next row's indices (width bytes) from its RGBA.
void MapRow(RowMapper& mapper, const uint8_t* rgba, uint8_t* indices);
void EndMapping(RowMapper* mapper);
// Whether the next row starts with no error carried into it (always, without dithering).
bool CarriesNoError(const RowMapper& mapper);
