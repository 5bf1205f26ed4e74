// The reader's and the colour stage's pictures as the rows the GIF writer
// takes: a DIB's rows where they lie, or a BMP picture's rows made on
// request, as the file's own indices or mapped to a palette chosen for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "colours/colour_mapping.h"
#include "colours/mapped_rows.h"
#include "reading/bmp_picture.h"
#include "reading/dib_reader.h"
#include "writing/gif_picture.h"

// dib's rows; dib must stay in place while they are read. A 1-bit DIB gives
// its rows packed as well.
GifRows StoredRows(DibSource& dib);

struct PictureRows {
  BmpPicture picture{};
  bool open = false;
  bool ownPalette = false;           // the rows are the file's indices, into its colour table
  ChosenPalette chosen{};            // the palette otherwise
  MappedRows mapped;                 // the picture's colours to the chosen palette
  uint8_t* fileIndices = nullptr;    // a row of the file's indices, looked up in its table

  PictureRows() = default;
  PictureRows(const PictureRows&) = delete;
  PictureRows& operator=(const PictureRows&) = delete;
  ~PictureRows();
};

// Opens the picture and settles its palette: the file's own colour table
// when it has at most maxColours entries, else one chosen (reading every
// row once), with error diffusion when dither is set and colours are reduced.
ZelStatus OpenPictureRows(const uint8_t* bmp, size_t bmpSize, int maxColours, bool dither,
                          PictureRows& rows);
// The palette's entries, the rest black.
void PictureColourTable(const PictureRows& rows, ColourTable& colours);
// Entries the picture uses: the file's table, or those chosen.
int PictureColourCount(const PictureRows& rows);
// The rows, made on request, with the bits of the smallest GIF colour table
// that holds the palette (1 to 8); rows must stay in place while they are read.
// A row the file turns out too damaged to give stops the writer with
// ZelDamagedBitmap; memory that runs out, with ZelOutOfMemory.
GifRows PictureGifRows(PictureRows& rows);
