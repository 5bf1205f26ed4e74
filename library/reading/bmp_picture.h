// Any BMP file opened for reading row by row: every header (OS/2 1 and 2,
// Windows 40 to 124 bytes), 1 to 64 bits per pixel, bit fields, RLE4, RLE8,
// RLE24, Huffman 1D, and JPEG or PNG inside the file. Rows come out top row
// first, as colour indices for a picture with a colour table or as RGBA for
// any other, whatever order the file stores them in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

struct BmpDecoder;  // what reading the rows of a kind of file needs; owned by the picture

struct BmpPicture {
  int32_t width;         // 1 to 65535
  int32_t height;        // 1 to 65535, rows counted from the top
  int fileBits;          // bits per pixel as the file stores them (1, 2, 4, 8, 16, 24, 32, 64)
  bool indexed;          // rows are indices into palette; otherwise RGBA
  int paletteSize;       // indexed: 2^bits entries (2, 4, 16, 256), those the file lacks black
  uint8_t palette[256][3];  // red, green, blue
  bool hasAlpha;         // RGBA rows may hold alpha below 255 (alpha channel or bit field)
  BmpDecoder* decoder;   // released by ClosePicture
};

// Checks the headers and prepares the rows: ZelOk and picture, or the
// refusal. Nothing of bmp is read past bmpSize, and memory stays bounded by
// bmpSize whatever the headers claim. On ZelOk, ClosePicture releases it.
ZelStatus OpenBmpPicture(const uint8_t* bmp, size_t bmpSize, BmpPicture& picture);

// Row y (0 = top) into row: width bytes of indices, or width * 4 bytes of
// red, green, blue, alpha. Rows may be asked in any order; asked top to
// bottom each costs about its own decoding. Pixels the file never sets
// (skipped by an RLE delta or past an early end) are index 0, or RGBA
// 0, 0, 0, 0 (transparent) in an RGBA picture. Gives false when the file
// turns out damaged past what the headers showed (a JPEG or PNG stream
// that fails); the row is then all zeros.
bool ReadPictureRow(BmpPicture& picture, int y, uint8_t* row);

// Rows, in the order the file stores them, whose pixels the file holds in
// full: below the height when uncompressed rows end early, or a run-length,
// Huffman, JPEG or PNG stream is cut short (or fails). Known for a
// run-length or Huffman stream once opened, for a JPEG or PNG stream once
// its rows have been read.
int32_t PictureRowsInFull(const BmpPicture& picture);
// Whether the file holds none of row y's pixels (0 = top), so that it reads
// as all zeros: an uncompressed row past the file's end.
bool PictureRowIsBlank(const BmpPicture& picture, int y);

void ClosePicture(BmpPicture& picture);
