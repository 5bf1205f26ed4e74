// Lossy LZW: the image data of a picture whose pixels may be written as a
// nearby colour where that lets the current string go on. A pixel goes on
// as the string's continuation whose colour is nearest, by the eye's
// distance (colours/nearest_colour.h), to the pixel's own colour plus the
// error carried from the pixels before it on its row, when that distance is
// within the level's budget; the difference is carried on, so that a
// gradient is not flattened into bands. Where no continuation is near
// enough, the pixel starts a string of its own colour. The transparent index
// is never written for another pixel, nor another index for it.
//
// The carried error stays within the budget, so every pixel is written
// within twice the budget's radius of its own colour: an eye's distance of
// at most 4 x LossyBudget(level). Integer arithmetic throughout.
#pragma once

#include <cstdint>

#include "bitmap_to_gif.h"
#include "colours/nearest_colour.h"
#include "writing/gif_picture.h"
#include "writing/lzw_encoder.h"
#include "writing/output_sink.h"

constexpr int MaxLossyLevel = 200;
constexpr int LossyLevelsPerStep = 2;  // level N: an eye's distance of (N / 2)^2 levels, carried on

// The eye's distance a continuation may lie from the wanted colour.
constexpr uint64_t LossyBudget(int level) {
  return RgbWeight * static_cast<uint64_t>(level) * static_cast<uint64_t>(level) /
         (LossyLevelsPerStep * LossyLevelsPerStep);
}

struct LossyColours {
  int level;                   // 1 to MaxLossyLevel
  const ColourTable* colours;  // what the indices stand for
  int transparentIndex;        // or -1
};

// As EncodeImageData (same statuses, state left ready for either encoder).
ZelStatus EncodeLossyImageData(EncoderState& state, const GifRows& rows, int minCodeSize, bool interlaced,
                               const LossyColours& lossy, OutputSink& sink);
