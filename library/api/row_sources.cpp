/*
 * Adapts two kinds of picture to the GifRows the writer takes. A DIB's rows are read straight from
 * its DibSource and cannot fail. For a BMP picture, OpenPictureRows decides whether the file's own
 * palette is kept. If it is not, every row is read once as RGBA to choose a palette, and
 * MappedRows maps each row to that palette when the writer asks for it. PictureRows owns the open
 * picture and the index buffer, and its destructor releases both.
 */
#include "api/row_sources.h"
#include "memory/allocation.h"

#include <cstdlib>
#include <cstring>

namespace {

static_assert(RowBufferSize >= DibRowBufferSize, "the writer's row buffer holds what the DIB reader needs");
static_assert(RowBufferSize >= MaxGifDimension, "the writer's row buffer holds a row of indices");

constexpr int RgbaBytes = 4;
constexpr uint8_t Opaque = 255;

ZelStatus ReadStoredRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  *row = ReadDibRow(*static_cast<DibSource*>(context), y, buffer);
  // DIB rows cannot fail, so the status is always ZelOk.
  return ZelOk;
}

ZelStatus ReadStoredPackedRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  *row = ReadPackedDibRow(*static_cast<DibSource*>(context), y, buffer);
  return ZelOk;
}

// Row y as RGBA, for the palette's choice and the mapping: a picture with a
// colour table has its indices looked up.
const uint8_t* ReadRgbaRow(void* context, int y, uint8_t* buffer) {
  auto& rows = *static_cast<PictureRows*>(context);
  BmpPicture& picture = rows.picture;
  // Returns null when the file cannot give the row, for either kind of picture.
  if (!picture.indexed) return ReadPictureRow(picture, y, buffer) ? buffer : nullptr;
  if (!ReadPictureRow(picture, y, rows.fileIndices)) return nullptr;
  for (int x = 0; x < picture.width; ++x) {
    // Each file index selects a palette entry, whose first three bytes are copied; alpha is always
    // set to opaque.
    const uint8_t* entry = picture.palette[rows.fileIndices[x]];
    uint8_t* pixel = buffer + RgbaBytes * x;
    pixel[0] = entry[0];
    pixel[1] = entry[1];
    pixel[2] = entry[2];
    pixel[3] = Opaque;
  }
  return buffer;
}

ZelStatus ReadPictureIndexRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  auto& rows = *static_cast<PictureRows*>(context);
  *row = buffer;
  // With its own palette the file's indices go straight to the writer, and a damaged row becomes
  // ZelDamagedBitmap. Otherwise the row is mapped to the chosen palette, and the mapping's status
  // is returned.
  if (rows.ownPalette) return ReadPictureRow(rows.picture, y, buffer) ? ZelOk : ZelDamagedBitmap;
  return rows.mapped.Map(y, buffer);
}

}  // namespace

GifRows StoredRows(DibSource& dib) {
  return {dib.width, dib.height, dib.bitsPerPixel, ReadStoredRow,
          dib.bitsPerPixel == 1 ? ReadStoredPackedRow : nullptr, &dib};
}

PictureRows::~PictureRows() {
  // std::free accepts null, and the picture is closed only if it was opened.
  std::free(fileIndices);
  if (open) ClosePicture(picture);
}

ZelStatus OpenPictureRows(const uint8_t* bmp, size_t bmpSize, int maxColours, bool dither,
                          PictureRows& rows) {
  ZelStatus status = OpenBmpPicture(bmp, bmpSize, rows.picture);
  if (status != ZelOk) return status;
  // Set as soon as the open succeeds, so the destructor closes the picture even if a later step
  // fails.
  rows.open = true;
  const BmpPicture& picture = rows.picture;
  // For example, a 16-entry table with maxColours of 256 is kept. A 256-entry table with
  // maxColours of 64 has a palette chosen instead.
  rows.ownPalette = picture.indexed && picture.paletteSize <= maxColours;
  if (rows.ownPalette) return ZelOk;

  if (picture.indexed) {
    // One index byte per pixel of a row. Only indexed files need it, to look their indices up in
    // ReadRgbaRow.
    rows.fileIndices = static_cast<uint8_t*>(NewBytes(static_cast<size_t>(picture.width)));
    if (rows.fileIndices == nullptr) return ZelOutOfMemory;
  }
  const RgbaRows rgba = {picture.width, picture.height, &rows, ReadRgbaRow};
  status = ChoosePalette(rgba, maxColours, rows.chosen);
  if (status != ZelOk) return status;
  // ChoosePalette has already read every row, and the mapping is started over the same rows.
  return rows.mapped.Start(rgba, rows.chosen, dither);
}

void PictureColourTable(const PictureRows& rows, ColourTable& colours) {
  std::memset(&colours, 0, sizeof colours);
  const int count = PictureColourCount(rows);
  for (int i = 0; i < count; ++i) {
    if (rows.ownPalette) {
      colours.red[i] = rows.picture.palette[i][0];
      colours.green[i] = rows.picture.palette[i][1];
      colours.blue[i] = rows.picture.palette[i][2];
    } else {
      colours.red[i] = rows.chosen.red[i];
      colours.green[i] = rows.chosen.green[i];
      colours.blue[i] = rows.chosen.blue[i];
    }
  }
}

int PictureColourCount(const PictureRows& rows) {
  return rows.ownPalette ? rows.picture.paletteSize : rows.chosen.size;
}

GifRows PictureGifRows(PictureRows& rows) {
  int bits = 1;
  while ((1 << bits) < PictureColourCount(rows)) ++bits;
  return {rows.picture.width, rows.picture.height, bits, ReadPictureIndexRow, nullptr, &rows};
}
