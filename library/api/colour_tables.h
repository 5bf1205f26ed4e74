// The GIF's colour table from a DIB's, and the palette rule of the original
// functions.
#pragma once

#include <cstdint>

#include "writing/gif_picture.h"

// The first 2^bits RGBQUADs after the DIB's 40-byte header.
void ReadDibColours(const uint8_t* dibHeader, int bitsPerPixel, ColourTable& colours);
// Copies each component's high nibble into its low nibble, unless some
// component of the first 2^bits entries is exactly 15.
void ReplicateHighNibbles(ColourTable& colours, int bitsPerPixel);
