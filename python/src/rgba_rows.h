// A picture's pixels as packed RGBA rows, the frame layout of
// ZelAddRgbaFrame: grey and RGB pictures become opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "picture_bmp.h"

// height rows of width * 4 bytes, top row first. Throws std::bad_alloc when
// they cannot be held in memory.
std::vector<uint8_t> RgbaRowsFromPixels(const PixelLayout& pixels);
