#include "colours/picture_indices.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int RgbaBytes = 4;
constexpr uint8_t Opaque = 255;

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
// blank row that stands for all of them.
const uint8_t* ReadCountedRow(void* context, int y, uint8_t* buffer) {
  auto& indices = *static_cast<PictureIndices*>(context);
  if (indices.progress != nullptr && !indices.cancelled && ++indices.rowsCounted % ProgressEveryRows == 0) {
    indices.cancelled =
        indices.progress(indices.progressContext, 0, static_cast<unsigned>(indices.picture.height)) != 0;
  }
  if (indices.cancelled) {
    // The rest are counted as one transparent colour, quickly; the palette is not used.
    std::memset(buffer, 0, size_t{RgbaBytes} * static_cast<size_t>(indices.picture.width));
    return buffer;
  }
  if (y == indices.blankStart && indices.blankEnd > indices.blankStart) return indices.blankRgba;
  const int32_t blankRows = indices.blankEnd - indices.blankStart;
  return ReadRgbaRow(context, blankRows > 0 && y > indices.blankStart ? y + blankRows - 1 : y, buffer);
}

// Where the file's rows end early, the rows past them (one run at the top or
// at the bottom) of a picture without a colour table: all one colour, read
// once.
ZelStatus FindBlankRows(PictureIndices& indices) {
  BmpPicture& picture = indices.picture;
  if (picture.indexed) return ZelOk;
  int32_t y = 0;
  while (y < picture.height && !PictureRowIsBlank(picture, y)) ++y;
  const int32_t start = y;
  while (y < picture.height && PictureRowIsBlank(picture, y)) ++y;
  if (start == y) return ZelOk;
  const size_t width = static_cast<size_t>(picture.width);
  indices.blankRgba = static_cast<uint8_t*>(std::malloc((RgbaBytes + 1) * width));
  if (indices.blankRgba == nullptr) return ZelOutOfMemory;
  indices.blankIndices = indices.blankRgba + RgbaBytes * width;
  ReadPictureRow(picture, start, indices.blankRgba);
  indices.blankStart = start;
  indices.blankEnd = y;
  return ZelOk;
}

// Whether a blank row mapped with no error carried into it gave indices
// that every later one will give, leaving no error behind: without
// dithering always; with it, when they are all the transparent entry or all
// an entry of exactly the row's colour.
bool RowRepeats(const PictureIndices& indices, const uint8_t* mapped) {
  if (!indices.dither) return true;
  const int entry = mapped[0];
  for (int32_t x = 1; x < indices.picture.width; ++x) {
    if (mapped[x] != entry) return false;
  }
  const uint8_t* colour = indices.blankRgba;
  return entry == indices.chosen.transparentIndex ||
         (indices.chosen.red[entry] == colour[0] && indices.chosen.green[entry] == colour[1] &&
          indices.chosen.blue[entry] == colour[2]);
}

// Maps blank row y into buffer. The rows are mapped as any other until one
// is found to repeat (see RowRepeats); the rows after it give its indices
// without being mapped, but for the run's last (its last two, when that
// leaves an even number unmapped), which turn the next row's direction as
// the rows skipped would have.
void MapBlankRow(PictureIndices& indices, int y, uint8_t* buffer) {
  const auto width = static_cast<size_t>(indices.picture.width);
  if (indices.blankRowsRepeat && y > indices.blankRestRow) {
    const int32_t following = indices.blankEnd - indices.blankRestRow - 1;
    const int32_t lastMapped = following % 2 == 1 ? 1 : 2;
    if (!indices.dither || y < indices.blankEnd - lastMapped) {
      std::memcpy(buffer, indices.blankIndices, width);
      return;
    }
  }
  const bool fromRest = CarriesNoError(*indices.mapper);
  MapRow(*indices.mapper, indices.blankRgba, buffer);
  if (!indices.blankRowsRepeat && fromRest && RowRepeats(indices, buffer)) {
    std::memcpy(indices.blankIndices, buffer, width);
    indices.blankRowsRepeat = true;
    indices.blankRestRow = y;
  }
}

const uint8_t* MakeIndexRow(void* context, int y, uint8_t* buffer) {
  auto& indices = *static_cast<PictureIndices*>(context);
  if (indices.ownPalette) {
    if (!ReadPictureRow(indices.picture, y, buffer)) indices.damaged = true;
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
  std::free(blankRgba);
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
  status = FindBlankRows(indices);
  if (status != ZelOk) return status;
  const int32_t blankRows = indices.blankEnd - indices.blankStart;
  RgbaRows rows = {picture.width, picture.height - (blankRows > 0 ? blankRows - 1 : 0), &indices, ReadCountedRow};
  if (blankRows > 0) {
    rows.repeatedRow = indices.blankStart;
    rows.repeats = blankRows;
  }
  status = ChoosePalette(rows, maxColours, indices.chosen);
  if (status != ZelOk) return status;
  if (indices.cancelled) return ZelCancelled;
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
