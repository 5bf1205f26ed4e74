// StartMapping, MapRow, EndMapping: each pixel to its nearest palette entry;
// when dithering, its colour plus the error its neighbours passed on, to the
// entry nearest to that colour's small cell (nearest_colour.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"
#include "colours/nearest_colour.h"
#include "memory/allocation.h"

// Floyd-Steinberg diffusion in serpentine order (each row walked the other
// way from the one above), damped: only part of each error is passed on, and
// a large one is passed on as a smaller one. Measured on photographs (see
// bench/quality), 11/16 keeps the averages of smooth areas (the blurred
// PSNR) above every other converter's while adding less grain than full
// diffusion, which costs 2.4 dB of plain PSNR and 0.02 of SSIM.
namespace {

constexpr int DiffusedSixteenths = 11;  // share of a pixel's error passed on
constexpr int ErrorLimit = 40;          // levels: a larger error is passed on as this
constexpr int Ahead = 7;                // Floyd-Steinberg's weights in sixteenths:
constexpr int BelowBehind = 3;          //   the next pixel of the row, and below
constexpr int Below = 5;                //   behind, below, below ahead
constexpr int BelowAhead = 1;
constexpr int ErrorShift = 8;           // stored errors are in 1/256 level (16 x 16)

uint8_t ClampLevel(int value) { return static_cast<uint8_t>(std::min(255, std::max(0, value))); }

}  // namespace

struct RowMapper {
  NearestColour* search;
  int32_t width;
  bool dither;
  int transparentIndex;
  bool leftToRight;      // this row's direction
  // Two rows of (width + 2) x 3 errors, pixel x's at (x + 1) * 3: room for
  // a neighbour past each end. thisRow and nextRow take turns over them.
  int32_t* errors;
  int32_t* thisRow;
  int32_t* nextRow;
};

RowMapper* StartMapping(const ChosenPalette& palette, int32_t width, bool dither) {
  auto* mapper = static_cast<RowMapper*>(NewBytes(sizeof(RowMapper)));
  if (mapper == nullptr) return nullptr;
  mapper->search = NewNearestColour();
  // The picture's own colours are met exactly: no error to pass on.
  mapper->dither = dither && palette.reduced;
  const size_t errorCount = mapper->dither ? (static_cast<size_t>(width) + 2) * 3 : 0;
  mapper->errors = static_cast<int32_t*>(NewZeroedBytes(errorCount * 2 + 1, sizeof(int32_t)));
  if (mapper->search == nullptr || mapper->errors == nullptr) {
    EndMapping(mapper);
    return nullptr;
  }
  mapper->thisRow = mapper->errors;
  mapper->nextRow = mapper->errors + errorCount;
  mapper->width = width;
  mapper->transparentIndex = palette.transparentIndex;
  mapper->leftToRight = true;
  SetSearchPalette(*mapper->search, palette.red, palette.green, palette.blue, palette.size,
                   palette.transparentIndex);
  return mapper;
}

namespace {

void MapPlainRow(RowMapper& mapper, const uint8_t* rgba, uint8_t* indices) {
  uint32_t lastColour = NoEntry;  // no pixel yet: a colour has 24 bits
  int lastIndex = 0;
  for (int32_t x = 0; x < mapper.width; ++x, rgba += 4) {
    if (rgba[3] < OpaqueAlpha) {
      indices[x] = static_cast<uint8_t>(mapper.transparentIndex);
      continue;
    }
    const uint32_t colour = static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
    if (colour != lastColour) {
      lastIndex = FindNearest(*mapper.search, rgba[0], rgba[1], rgba[2]);
      lastColour = colour;
    }
    indices[x] = static_cast<uint8_t>(lastIndex);
  }
}

void MapDitheredRow(RowMapper& mapper, const uint8_t* rgba, uint8_t* indices) {
  NearestColour& search = *mapper.search;
  int32_t* here = mapper.thisRow;
  int32_t* below = mapper.nextRow;
  std::memset(below, 0, (static_cast<size_t>(mapper.width) + 2) * 3 * sizeof(int32_t));
  const int step = mapper.leftToRight ? 1 : -1;
  int32_t x = mapper.leftToRight ? 0 : mapper.width - 1;
  for (int32_t count = 0; count < mapper.width; ++count, x += step) {
    const uint8_t* pixel = rgba + static_cast<size_t>(x) * 4;
    if (pixel[3] < OpaqueAlpha) {
      indices[x] = static_cast<uint8_t>(mapper.transparentIndex);
      continue;
    }
    const int32_t at = (x + 1) * 3;
    uint8_t wanted[3];
    for (int channel = 0; channel < 3; ++channel) {
      // Rounded to the nearest level (an arithmetic shift floors negative errors too).
      wanted[channel] = ClampLevel(pixel[channel] + ((here[at + channel] + 128) >> ErrorShift));
    }
    const int entry = FindNearby(search, wanted[0], wanted[1], wanted[2]);
    indices[x] = static_cast<uint8_t>(entry);
    const uint8_t got[3] = {search.red[entry], search.green[entry], search.blue[entry]};
    for (int channel = 0; channel < 3; ++channel) {
      const int32_t error = std::min(ErrorLimit, std::max(-ErrorLimit, wanted[channel] - got[channel])) *
                           DiffusedSixteenths;
      here[at + step * 3 + channel] += error * Ahead;
      below[at - step * 3 + channel] += error * BelowBehind;
      below[at + channel] += error * Below;
      below[at + step * 3 + channel] += error * BelowAhead;
    }
  }
  mapper.thisRow = below;
  mapper.nextRow = here;
  mapper.leftToRight = !mapper.leftToRight;
}

}  // namespace

void MapRow(RowMapper& mapper, const uint8_t* rgba, uint8_t* indices) {
  if (mapper.dither) {
    MapDitheredRow(mapper, rgba, indices);
  } else {
    MapPlainRow(mapper, rgba, indices);
  }
}

void EndMapping(RowMapper* mapper) {
  if (mapper == nullptr) return;
  FreeNearestColour(mapper->search);
  std::free(mapper->errors);
  std::free(mapper);
}
