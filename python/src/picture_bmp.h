// A BMP file in memory holding a picture of 8-bit channels: how encode()
// hands a pixel array to the library's BMP reader, which has no entry point
// for plain pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a picture's channels lie. Strides are in bytes and of any sign, as
// NumPy gives them for views, flipped and broadcast arrays.
struct PixelLayout {
  const uint8_t* topLeft;  // the first channel of the top-left pixel
  uint32_t width;          // 1 to 65535
  uint32_t height;         // 1 to 65535
  int channels;            // 1 grey, 3 red green blue, 4 red green blue alpha
  ptrdiff_t rowStride;
  ptrdiff_t pixelStride;
  ptrdiff_t channelStride;
};

// One channel: 8 bits per pixel with a colour table of 256 greys (level n
// is index n). Three: 24 bits. Four: 32 bits with red, green, blue and
// alpha masks in a 108-byte header. Rows bottom row first, as most BMP
// files are. Throws std::bad_alloc when the file cannot be held in memory.
std::vector<uint8_t> BmpFromPixels(const PixelLayout& pixels);
