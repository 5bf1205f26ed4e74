/*
 * Maps a picture's rows to palette indices on demand through one RowMapper and a one-row RGBA
 * buffer. With dithering, each request maps forward from the last row mapped, and asking for an
 * earlier row restarts the mapper at the top. Without dithering, each row is read and mapped
 * alone.
 */
#include "colours/mapped_rows.h"
#include "memory/allocation.h"

#include <cstddef>
#include <cstdlib>

namespace {

constexpr size_t RgbaBytes = 4;

}  // namespace

MappedRows::~MappedRows() {
  EndMapping(mapper_);
  std::free(rgba_);
}

ZelStatus MappedRows::Start(const RgbaRows& source, const ChosenPalette& palette, bool dither) {
  source_ = source;
  palette_ = &palette;
  dither_ = dither && palette.reduced;
  rgba_ = static_cast<uint8_t*>(NewBytes(RgbaBytes * static_cast<size_t>(source.width)));
  if (rgba_ == nullptr) return ZelOutOfMemory;
  mapper_ = StartMapping(palette, source.width, dither_);
  return mapper_ != nullptr ? ZelOk : ZelOutOfMemory;
}

ZelStatus MappedRows::Map(int y, uint8_t* indices) {
  // The error the mapper carries belongs to rows below y, so mapping has to start over from row 0.
  if (dither_ && y < mappedRows_) {
    EndMapping(mapper_);
    mappedRows_ = 0;
    mapper_ = StartMapping(*palette_, source_.width, true);
    if (mapper_ == nullptr) return ZelOutOfMemory;
  }
  // With dithering, skipped rows are mapped into indices too, and later rows overwrite them. For
  // example, mappedRows_ 3 and y 5 maps rows 3, 4 and 5.
  const int first = dither_ ? mappedRows_ : y;
  for (int row = first; row <= y; ++row) {
    const uint8_t* rgba = source_.read(source_.context, row, rgba_);
    if (rgba == nullptr) return ZelDamagedBitmap;
    MapRow(*mapper_, rgba, indices);
    mappedRows_ = row + 1;
  }
  return ZelOk;
}
