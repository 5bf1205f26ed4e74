// A picture's rows mapped to a chosen palette, in whatever order they are
// asked for. Error diffusion carries each row's error into the next: the
// rows are mapped top to bottom, and again from the top when a row above the
// last one mapped is asked for (as each interlaced pass does).
#pragma once

#include <cstdint>

#include "bitmap_to_gif.h"
#include "colours/colour_mapping.h"

class MappedRows {
 public:
  MappedRows() = default;
  MappedRows(const MappedRows&) = delete;
  MappedRows& operator=(const MappedRows&) = delete;
  ~MappedRows();

  // ZelOk, or ZelOutOfMemory. source and palette must stay in place while
  // rows are mapped.
  ZelStatus Start(const RgbaRows& source, const ChosenPalette& palette, bool dither);
  // Row y's indices, width bytes: ZelOk; ZelOutOfMemory when the mapping
  // cannot start again; ZelDamagedBitmap when a source row cannot be had.
  ZelStatus Map(int y, uint8_t* indices);

 private:
  RgbaRows source_{};
  const ChosenPalette* palette_ = nullptr;
  bool dither_ = false;
  RowMapper* mapper_ = nullptr;
  int mappedRows_ = 0;       // rows the mapper has taken since it started
  uint8_t* rgba_ = nullptr;  // one RGBA row
};
