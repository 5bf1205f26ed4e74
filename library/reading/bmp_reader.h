// A BMP file's bytes as a DibSource: the headers checked, the colour table
// copied out, the rows read where they lie in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "reading/bmp_headers.h"
#include "reading/dib_reader.h"

constexpr int BmpHeadersSize = BmpFileHeaderSize + DibHeaderSize;

// ZelOk and info, or the refusal of the first header test that fails.
ZelStatus ReadBmpInfo(const uint8_t* bmp, size_t bmpSize, ZelBmpInfo& info);

// A BMP the reader accepted: dibHeader is the 40-byte header and full colour
// table that the same picture has as a DIB; its rows lie in the file.
struct BmpImage {
  uint8_t dibHeader[DibHeaderSize + RgbQuadSize * MaxColourCount];
  const uint8_t* pixels;  // the first row stored, or null when the file ends before it
  size_t pixelBytes;      // bytes of the file from pixels on
  bool topDown;
};

// ZelOk and image, or the refusal. Nothing of bmp is read past bmpSize.
ZelStatus OpenBmp(const uint8_t* bmp, size_t bmpSize, BmpImage& image);

// The files OpenBmp reads: a 40-, 108- or 124-byte info header, no
// compression, 1, 4 or 8 bits per pixel (the rest of the checks are
// ReadBmpInfo's). Other BMP files are read through OpenBmpPicture.
bool IsClassicBmp(const uint8_t* bmp, size_t bmpSize);
