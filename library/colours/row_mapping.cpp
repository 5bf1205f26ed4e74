// StartMapping, MapRow, EndMapping: each pixel to its nearest palette entry;
// when dithering, its colour plus the error its neighbours passed on, to the
// entry nearest to that colour as the eye weighs it (nearest_colour.h).
#include <algorithm>
#include <cstdlib>

#include "colours/colour_histogram.h"
#include "colours/colour_mapping.h"
#include "colours/nearest_colour.h"
#include "memory/allocation.h"

// Error diffusion in serpentine order (each row walked the other way from the
// one above), damped: only part of each error is passed on, and a large one
// is passed on as a smaller one. The error is split into its brightness
// (luma) and its colour (what remains): less of the brightness is passed on,
// since grain in brightness is what the eye sees, and the entry for the
// diffused colour is chosen by a distance that weighs brightness more.
// Measured on photographs (bench/quality), these shares and the spread over
// two rows and five pixels keep the averages of smooth areas (the blurred
// PSNR) above every other converter's, with plain PSNR and SSIM above
// pngquant's; full diffusion costs 2.4 dB of plain PSNR and 0.02 of SSIM.
namespace {

constexpr int LumaShare = 34;    // in 64ths: of an error's brightness, passed on
constexpr int ChromaShare = 42;  // in 64ths: of the rest of it
constexpr int ShareBits = 6;
constexpr int ErrorLimit = 28;   // levels: a larger error is passed on as this

// Where the error passed on goes, in 32nds, counted along this row's walk:
// the next two pixels of this row, and the five of the next row from two
// behind to two ahead.
constexpr int32_t AheadOne = 10;
constexpr int32_t AheadTwo = 3;
constexpr int32_t BelowFar = 1;   // two behind and two ahead
constexpr int32_t BelowNear = 5;  // one behind and one ahead
constexpr int32_t Below = 7;
constexpr int SpreadBits = 5;
static_assert(AheadOne + AheadTwo + 2 * BelowFar + 2 * BelowNear + Below == 1 << SpreadBits, "the spread passes on all");
constexpr int SpreadReach = 2;   // pixels past each end of a row that may receive error

// Pixels whose entry is found by walking the entries in order of luma,
// before the small cells' lists take over.
constexpr uint32_t WalkedPixels = 1 << 12;

constexpr int FineBits = 8;      // a pixel's diffused colour is kept in 1/256 level
// Stored errors: 1/256 level, times the shares' 64ths, times the spread's 32nds.
constexpr int ErrorShift = FineBits + ShareBits + SpreadBits;

}  // namespace

struct RowMapper {
  NearestColour* search;
  int32_t width;
  bool dither;
  int transparentIndex;
  bool leftToRight;      // this row's direction
  int lastEntry;         // the entry of the pixel mapped last
  uint32_t walkedPixels; // pixels whose entry was found by the luma walk
  // Two rows of (width + 4) x 3 errors, pixel x's at (x + 2) * 3: room for
  // the spread past each end. thisRow and nextRow take turns over them.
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
  const size_t errorCount = mapper->dither ? (static_cast<size_t>(width) + 2 * SpreadReach) * 3 : 0;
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
  mapper->walkedPixels = 0;
  SetSearchPalette(*mapper->search, palette.red, palette.green, palette.blue, palette.size,
                   palette.transparentIndex);
  if (mapper->dither) {
    MakeLumaOrder(*mapper->search);
    mapper->lastEntry = mapper->search->searchableEntries[0];
  }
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

// Each pixel's error is added up where it goes: this row's share in two
// carries, the next row's in the sums of the four positions still open
// there, the one left behind stored. Every position of the next row, past
// each end too, is stored once.
void MapDitheredRow(RowMapper& mapper, const uint8_t* rgba, uint8_t* indices) {
  NearestColour& search = *mapper.search;
  int32_t* carriedIn = mapper.thisRow;
  int32_t* passedOut = mapper.nextRow;
  const int step = mapper.leftToRight ? 1 : -1;
  const int32_t stride = step * 3;  // from one pixel's errors to the next's along the walk
  int32_t x = mapper.leftToRight ? 0 : mapper.width - 1;
  int32_t aheadOne[3] = {};  // this row's error for the pixel next in the walk
  int32_t aheadTwo[3] = {};  // and for the one after it
  int32_t below[4][3] = {};  // the next row's sums, from two behind to one ahead
  int32_t* stored = passedOut + (x + SpreadReach) * 3 - 2 * stride;  // the position two behind
  for (int32_t count = 0; count < mapper.width; ++count, x += step, stored += stride) {
    const uint8_t* pixel = rgba + static_cast<size_t>(x) * 4;
    int32_t passed[3] = {};
    if (pixel[3] < OpaqueAlpha) {
      indices[x] = static_cast<uint8_t>(mapper.transparentIndex);
    } else {
      const int32_t at = (x + SpreadReach) * 3;
      int32_t fine[3];  // the diffused colour in 1/256 level, inside the cube
      int wanted[3];    // and rounded to a level
      for (int channel = 0; channel < 3; ++channel) {
        // Cut toward zero: an error under 1/256 level fades instead of lasting
        // for ever, so that an area of a palette colour soon carries none.
        const int32_t carried = (carriedIn[at + channel] + aheadOne[channel]) / (1 << (ErrorShift - FineBits));
        fine[channel] = std::min(255 << FineBits, std::max(0, (pixel[channel] << FineBits) + carried));
        wanted[channel] = (fine[channel] + (1 << (FineBits - 1))) >> FineBits;
      }
      // The walk costs nothing to set up, the small cells' lists pay for
      // themselves over many pixels: the same entry either way.
      const int entry = mapper.walkedPixels < WalkedPixels
                            ? FindNearestByLuma(search, wanted[0], wanted[1], wanted[2], mapper.lastEntry)
                            : FindNearestLumaWeighted(search, wanted[0], wanted[1], wanted[2]);
      mapper.lastEntry = entry;
      if (mapper.walkedPixels < WalkedPixels) ++mapper.walkedPixels;
      indices[x] = static_cast<uint8_t>(entry);
      const uint8_t got[3] = {search.red[entry], search.green[entry], search.blue[entry]};
      int32_t error[3];
      for (int channel = 0; channel < 3; ++channel) {
        constexpr int32_t Limit = ErrorLimit << FineBits;
        error[channel] = std::min(Limit, std::max(-Limit, fine[channel] - (got[channel] << FineBits)));
      }
      const int32_t luma = Luma(error[0], error[1], error[2]) >> 8;
      for (int channel = 0; channel < 3; ++channel) passed[channel] = luma * LumaShare + (error[channel] - luma) * ChromaShare;
    }
    for (int channel = 0; channel < 3; ++channel) {
      const int32_t share = passed[channel];
      aheadOne[channel] = aheadTwo[channel] + share * AheadOne;
      aheadTwo[channel] = share * AheadTwo;
      stored[channel] = below[0][channel] + share * BelowFar;
      below[0][channel] = below[1][channel] + share * BelowNear;
      below[1][channel] = below[2][channel] + share * Below;
      below[2][channel] = below[3][channel] + share * BelowNear;
      below[3][channel] = share * BelowFar;
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int channel = 0; channel < 3; ++channel) stored[i * stride + channel] = below[i][channel];
  }
  mapper.thisRow = passedOut;
  mapper.nextRow = carriedIn;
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

bool CarriesNoError(const RowMapper& mapper) {
  if (!mapper.dither) return true;
  const size_t count = (static_cast<size_t>(mapper.width) + 2 * SpreadReach) * 3;
  for (size_t i = 0; i < count; ++i) {
    if (mapper.thisRow[i] != 0) return false;
  }
  return true;
}

void EndMapping(RowMapper* mapper) {
  if (mapper == nullptr) return;
  FreeNearestColour(mapper->search);
  std::free(mapper->errors);
  std::free(mapper);
}
