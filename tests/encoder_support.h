// Both image-data encoders over the same indices: the library's, and the
// reference that follows the definition literally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap_to_gif.h"
#include "literal_encoder.h"
#include "api/row_sources.h"
#include "writing/lzw_encoder.h"

// indices: width * height colour indices, top row first, each below 1 << minCodeSize.
// The indices held in an 8-bit DIB, or in a 1-bit one when oneBit (indices 0
// and 1, minimum code size 2). fastPixels, when given, gets the pixels the
// library took more than one at a time: runs crossed, or 1-bit steps. state,
// when given, is used instead of a fresh one.
std::vector<uint8_t> EncodeWithLibrary(int minCodeSize, int width, int height, bool interlaced,
                                       const std::vector<int>& indices, uint64_t* fastPixels = nullptr,
                                       bool oneBit = false, EncoderState* state = nullptr);
std::vector<uint8_t> EncodeLiterally(int minCodeSize, int width, int height, bool interlaced,
                                     const std::vector<int>& indices,
                                     literal::EncodingCounts* counts = nullptr);

// A write function that appends the bytes to the std::vector<uint8_t> at vector.
int ZELLIB_CALL AppendToVector(void* vector, const unsigned char* bytes, size_t count);

// Uniformly random indices below colourCount.
std::vector<int> Noise(size_t count, int colourCount, uint32_t seed);
