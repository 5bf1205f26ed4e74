#include "colours/picture_indices.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int RgbaBytes = 4;
constexpr uint8_t Opaque = 255;
constexpr uint8_t TransparentBelow = 128;  // the alpha under which a pixel is the transparent entry

// Row y as RGBA: a picture with a colour table has its indices looked up.
const uint8_t* ReadRgbaRow(void* context, int y, uint8_t* buffer) {
  auto& indices = *static_cast<PictureIndices*>(context);
  const BmpPicture& picture = indices.picture;
  if (!picture.indexed) {
    if (!ReadPictureRow(indices.picture, y, buffer)) indices.damaged = true;
    return buffer;
  }
  uint8_t* row = indices.rgba + size_t{RgbaBytes} * static_cast<size_t>(picture.width);
  if (!ReadPictureRow(indices.picture, y, row)) indices.damaged = true;
  for (int x = 0; x < picture.width; ++x) {
    const uint8_t* entry = picture.palette[row[x]];
    uint8_t* pixel = buffer + RgbaBytes * x;
    pixel[0] = entry[0];
    pixel[1] = entry[1];
    pixel[2] = entry[2];
    pixel[3] = Opaque;
  }
  return buffer;
}

bool IsBlank(const PictureIndices& indices, int y) { return y >= indices.blankStart && y < indices.blankEnd; }

// The rows the palette is chosen from: every row the file holds, and one
// blank row for all of them (a transparent pixel counts only as being there).
const uint8_t* ReadCountedRow(void* context, int y, uint8_t* buffer) {
  auto& indices = *static_cast<PictureIndices*>(context);
  const int32_t blankRows = indices.blankEnd - indices.blankStart;
  const int row = blankRows > 0 && y > indices.blankStart ? y + blankRows - 1 : y;
  return ReadRgbaRow(context, row, buffer);
}

// Where the file's rows end early, the rows past them (one run at the top or
// at the bottom) of an RGBA picture whose zero bytes are transparent pixels
// (those with an alpha channel); other pictures' blank rows are read.
void FindBlankRows(PictureIndices& indices) {
  BmpPicture& picture = indices.picture;
  if (picture.indexed) return;
  int32_t y = 0;
  while (y < picture.height && !PictureRowIsBlank(picture, y)) ++y;
  const int32_t start = y;
  while (y < picture.height && PictureRowIsBlank(picture, y)) ++y;
  if (start == y || !ReadPictureRow(picture, start, indices.rgba) || indices.rgba[3] >= TransparentBelow) return;
  indices.blankStart = start;
  indices.blankEnd = y;
}

// Maps row y of a blank run: every pixel is transparent. A mapped blank row
// leaves no error behind and turns the direction of the next row, so only
// the run's last row, or its last two when the run is even, are mapped.
void MapBlankRow(PictureIndices& indices, int y, uint8_t* buffer) {
  const bool evenRun = (indices.blankEnd - indices.blankStart) % 2 == 0;
  if (y >= indices.blankEnd - (evenRun ? 2 : 1)) {
    std::memset(indices.rgba, 0, size_t{RgbaBytes} * static_cast<size_t>(indices.picture.width));
    MapRow(*indices.mapper, indices.rgba, buffer);
    return;
  }
  std::memset(buffer, indices.chosen.transparentIndex, static_cast<size_t>(indices.picture.width));
}

const uint8_t* MakeIndexRow(void* context, int y, uint8_t* buffer) {
  auto& indices = *static_cast<PictureIndices*>(context);
  if (indices.ownPalette) {
    if (!ReadPictureRow(indices.picture, y, buffer)) indices.damaged = true;
    return buffer;
  }
  if (!indices.dither && IsBlank(indices, y)) {
    std::memset(buffer, indices.chosen.transparentIndex, static_cast<size_t>(indices.picture.width));
    return buffer;
  }
  // Error diffusion carries each row's error into the next: the rows are
  // mapped top to bottom, and again from the top for each interlaced pass.
  if (indices.dither && y < indices.mappedRows) {
    EndMapping(indices.mapper);
    indices.mapper = StartMapping(indices.chosen, indices.picture.width, true);
    indices.mappedRows = 0;
  }
  const int first = indices.dither ? indices.mappedRows : y;
  for (int row = first; row <= y; ++row) {
    if (IsBlank(indices, row)) {
      MapBlankRow(indices, row, buffer);
    } else {
      MapRow(*indices.mapper, ReadRgbaRow(&indices, row, indices.rgba), buffer);
    }
  }
  indices.mappedRows = y + 1;
  return buffer;
}

}  // namespace

PictureIndices::~PictureIndices() {
  EndMapping(mapper);
  std::free(rgba);
  if (open) ClosePicture(picture);
}

ZelStatus OpenPictureIndices(const uint8_t* bmp, size_t bmpSize, int maxColours, bool dither,
                             PictureIndices& indices) {
  ZelStatus status = OpenBmpPicture(bmp, bmpSize, indices.picture);
  if (status != ZelOk) return status;
  indices.open = true;
  BmpPicture& picture = indices.picture;
  indices.ownPalette = picture.indexed && picture.paletteSize <= maxColours;
  if (indices.ownPalette) return ZelOk;

  // An RGBA row and a row of indices: at most 5 * 65535 bytes.
  indices.rgba = static_cast<uint8_t*>(std::malloc(size_t{RgbaBytes + 1} * static_cast<size_t>(picture.width)));
  if (indices.rgba == nullptr) return ZelOutOfMemory;
  FindBlankRows(indices);
  const int32_t blankRows = indices.blankEnd - indices.blankStart;
  const RgbaRows rows = {picture.width, picture.height - (blankRows > 0 ? blankRows - 1 : 0), &indices,
                         ReadCountedRow};
  status = ChoosePalette(rows, maxColours, indices.chosen);
  if (status != ZelOk) return status;
  if (indices.damaged) return ZelDamagedBitmap;
  indices.dither = dither && indices.chosen.reduced;
  indices.mapper = StartMapping(indices.chosen, picture.width, indices.dither);
  return indices.mapper != nullptr ? ZelOk : ZelOutOfMemory;
}

int PictureColourTable(const PictureIndices& indices, ColourTable& colours) {
  std::memset(&colours, 0, sizeof colours);
  const int count = PictureColourCount(indices);
  for (int i = 0; i < count; ++i) {
    if (indices.ownPalette) {
      colours.red[i] = indices.picture.palette[i][0];
      colours.green[i] = indices.picture.palette[i][1];
      colours.blue[i] = indices.picture.palette[i][2];
    } else {
      colours.red[i] = indices.chosen.red[i];
      colours.green[i] = indices.chosen.green[i];
      colours.blue[i] = indices.chosen.blue[i];
    }
  }
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

int PictureColourCount(const PictureIndices& indices) {
  return indices.ownPalette ? indices.picture.paletteSize : indices.chosen.size;
}

DibSource PictureIndexSource(PictureIndices& indices) {
  DibSource dib;
  dib.width = indices.picture.width;
  dib.height = indices.picture.height;
  dib.bitsPerPixel = 8;
  dib.rowStride = 0;
  dib.pixels = nullptr;
  dib.makeRow = MakeIndexRow;
  dib.rowContext = &indices;
  return dib;
}
