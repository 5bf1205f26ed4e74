// A BMP file's bytes as a DIB: the headers checked, the colour table copied
// out, the rows read where they lie in the file.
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

// ZelOk and image, or the refusal of ReadClassicBmpHeaders: the classic
// kinds only. Nothing of bmp is read past bmpSize.
ZelStatus OpenBmp(const uint8_t* bmp, size_t bmpSize, BmpImage& image);
