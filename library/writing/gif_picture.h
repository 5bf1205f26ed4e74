// What the GIF writer takes: a colour table and rows of colour indices,
// handed over by whoever holds the picture. The reader and the colour stage
// are adapted to this by the api layer; the writer calls nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "gif_limits.h"

struct ColourTable {
  int32_t red[MaxColourCount];  // each written as its low 8 bits
  int32_t green[MaxColourCount];
  int32_t blue[MaxColourCount];
};

// The buffer the writer lends a row function: two rows of the widest
// picture at a byte per pixel, with room to unpack whole bytes.
constexpr size_t RowBufferSize = 2 * (size_t{MaxGifDimension} + 16);

// Row y (0 = top) of the picture into *row: it points into buffer
// (RowBufferSize bytes) or elsewhere and stays valid until the next call.
// Anything but ZelOk stops the writer at once with that status.
using GifRowFn = ZelStatus (*)(void* context, int y, uint8_t* buffer, const uint8_t** row);

struct GifRows {
  int32_t width;     // 1 to 65535
  int32_t height;    // 1 to 65535
  int bitsPerPixel;  // 1 to 8: every index is below 1 << bitsPerPixel
  // One index per byte. Rows are asked top to bottom, or pass by pass when
  // interlaced.
  GifRowFn read;
  // For a picture of indices 0 and 1 only, or null: the row packed, eight
  // pixels a byte from the most significant bit, (width + 7) / 8 bytes.
  GifRowFn readPacked;
  void* context;
};
