// 64-bit pixels: blue, green, red, alpha, each a signed 16-bit fixed-point
// number with 13 fraction bits (8192 is 1.0), the colours in linear light.
// They become 8-bit sRGB colours and a straight 8-bit alpha.
#pragma once

#include <cstdint>

// width pixels of 8 bytes into width * 4 bytes of RGBA. Values below 0 or
// above 1.0 are clamped.
void ReadLinearRow(const uint8_t* stored, int32_t width, uint8_t* rgba);
