#include "colours/mapped_rows.h"
#include "memory/allocation.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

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
  const auto width = static_cast<size_t>(source.width);
  const bool alike = source.alikeCount > 0;
  rgba_ = static_cast<uint8_t*>(NewBytes((alike ? 2 * RgbaBytes + 1 : RgbaBytes) * width));
  if (rgba_ == nullptr) return ZelOutOfMemory;
  if (alike) {
    alikeRgba_ = rgba_ + RgbaBytes * width;
    alikeIndices_ = alikeRgba_ + RgbaBytes * width;
  }
  mapper_ = StartMapping(palette, source.width, dither_);
  return mapper_ != nullptr ? ZelOk : ZelOutOfMemory;
}

ZelStatus MappedRows::Map(int y, uint8_t* indices) {
  if (dither_ && y < mappedRows_) {
    EndMapping(mapper_);
    mappedRows_ = 0;
    mapper_ = StartMapping(*palette_, source_.width, true);
    if (mapper_ == nullptr) return ZelOutOfMemory;
  }
  const int first = dither_ ? mappedRows_ : y;
  for (int row = first; row <= y; ++row) {
    if (row >= source_.alikeStart && row < source_.alikeStart + source_.alikeCount) {
      const ZelStatus status = MapAlikeRow(row, indices);
      if (status != ZelOk) return status;
    } else {
      const uint8_t* rgba = source_.read(source_.context, row, rgba_);
      if (rgba == nullptr) return ZelDamagedBitmap;
      MapRow(*mapper_, rgba, indices);
    }
    mappedRows_ = row + 1;
  }
  return ZelOk;
}

// Without dithering every alike row gives the same indices. With it, a row
// mapped with no error carried into it that gives one entry throughout,
// the transparent one or one of exactly the row's colour, leaves no error
// either, so every later one gives the same.
bool MappedRows::RowRepeats(const uint8_t* rgba, const uint8_t* indices) const {
  if (!dither_) return true;
  const int entry = indices[0];
  for (int32_t x = 1; x < source_.width; ++x) {
    if (indices[x] != entry) return false;
  }
  return entry == palette_->transparentIndex ||
         (palette_->red[entry] == rgba[0] && palette_->green[entry] == rgba[1] && palette_->blue[entry] == rgba[2]);
}

// The alike rows are mapped until one is found to repeat; the rows after it
// give its indices without being mapped, but for the run's last (its last
// two, when that leaves an even number unmapped), which turn the next row's
// direction as the rows skipped would have.
ZelStatus MappedRows::MapAlikeRow(int y, uint8_t* indices) {
  const auto width = static_cast<size_t>(source_.width);
  if (alikeRepeat_ && y > repeatRow_) {
    const int32_t alikeEnd = source_.alikeStart + source_.alikeCount;
    const int32_t following = alikeEnd - repeatRow_ - 1;
    const int32_t lastMapped = following % 2 == 1 ? 1 : 2;
    if (!dither_ || y < alikeEnd - lastMapped) {
      std::memcpy(indices, alikeIndices_, width);
      return ZelOk;
    }
  }
  if (alikeRow_ == nullptr) {
    alikeRow_ = source_.read(source_.context, y, alikeRgba_);
    if (alikeRow_ == nullptr) return ZelDamagedBitmap;
  }
  const bool fromRest = CarriesNoError(*mapper_);
  MapRow(*mapper_, alikeRow_, indices);
  if (!alikeRepeat_ && fromRest && RowRepeats(alikeRow_, indices)) {
    std::memcpy(alikeIndices_, indices, width);
    alikeRepeat_ = true;
    repeatRow_ = y;
  }
  return ZelOk;
}
