// The order in which an encoder takes a picture's rows: top to bottom, or
// GIF's four interlaced passes (every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1).
#pragma once

#include <cstdint>

struct InterlacePass {
  int32_t startRow;
  int32_t rowStep;
};

constexpr InterlacePass InterlacedPasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr InterlacePass ProgressivePass[1] = {{0, 1}};
