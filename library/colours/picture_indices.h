// A BMP picture's rows as GIF colour indices, with the palette they index:
// the file's own colour table when it has one of at most maxColours entries,
// else a palette chosen for the picture's colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "colours/colour_mapping.h"
#include "reading/bmp_picture.h"
#include "reading/dib_reader.h"

// How often, in rows, a conversion tells the caller's progress function.
constexpr unsigned ProgressEveryRows = 64;

struct PictureIndices {
  BmpPicture picture{};
  bool open = false;
  bool ownPalette = false;    // the indices are the file's, into its colour table
  ChosenPalette chosen{};     // the palette otherwise
  bool dither = false;
  RowMapper* mapper = nullptr;
  int mappedRows = 0;         // rows the mapper has taken since it started
  uint8_t* rgba = nullptr;    // one RGBA row, then one row of the file's indices
  bool damaged = false;       // a row could not be decoded
  // Rows blankStart up to blankEnd (0 = top) of a picture without a colour
  // table lie past the end of its data: all alike, so they are read once,
  // counted at once, and mapped once where their indices repeat.
  int32_t blankStart = 0;
  int32_t blankEnd = 0;
  uint8_t* blankRgba = nullptr;     // such a row as RGBA, then blankIndices
  uint8_t* blankIndices = nullptr;  // the indices every blank row after blankRestRow gives
  bool blankRowsRepeat = false;     // blankIndices and blankRestRow are known
  int32_t blankRestRow = 0;
  // The caller's progress function, told (with no rows encoded yet) while
  // the rows are counted for the palette, and whether it asked to stop.
  ZelProgressFn progress = nullptr;
  void* progressContext = nullptr;
  unsigned rowsCounted = 0;
  bool cancelled = false;

  PictureIndices() = default;
  PictureIndices(const PictureIndices&) = delete;
  PictureIndices& operator=(const PictureIndices&) = delete;
  ~PictureIndices();
};

// Opens the picture and settles its palette (reading every row once when the
// palette is chosen). maxColours is 2 to 256. ZelCancelled when indices'
// progress function asked to stop.
ZelStatus OpenPictureIndices(const uint8_t* bmp, size_t bmpSize, int maxColours, bool dither,
                             PictureIndices& indices);

// The palette's entries, the rest black, and the bits of the GIF colour
// table that holds them (1 to 8).
int PictureColourTable(const PictureIndices& indices, ColourTable& colours);

// Entries the picture uses: the file's table, or those chosen.
int PictureColourCount(const PictureIndices& indices);

// A source whose rows are made from the picture on request; indices must
// stay in place while it is read.
DibSource PictureIndexSource(PictureIndices& indices);
