// A JPEG or PNG stream inside a BMP, read a row at a time with libjpeg or
// libpng: rows in order cost one decoding, a row above the last one asked
// restarts the decoder from the stream's start. Once the stream fails, the
// row it failed on and every row below it are zeros at once, never decoded
// again: a damaged stream costs one decoding per pass over the rows. Only in a build that found
// the library (ZELLIB_HAVE_JPEG, ZELLIB_HAVE_PNG).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

struct JpegRows;
struct PngRows;

// ZelOk and rows, or ZelDamagedBitmap when the stream does not start a
// picture of width x height, or ZelOutOfMemory. CloseJpegRows releases it.
ZelStatus OpenJpegRows(const uint8_t* stream, size_t streamSize, int32_t width, int32_t height,
                       JpegRows*& rows);
// Row y (0 = top) as width * 4 bytes of RGBA, opaque; false (and zeros)
// when the stream fails on it or failed on a row above it.
bool ReadJpegRow(JpegRows& rows, int32_t y, uint8_t* rgba);
// Rows, top first, decoded before the stream ran out or failed, of those
// asked so far: the height until then. A stream that runs out is decoded
// to its end by libjpeg as if the rest were zeros, as it always has been.
int32_t JpegRowsFound(const JpegRows& rows);
void CloseJpegRows(JpegRows* rows);

// As the JPEG functions; hasAlpha tells whether the PNG has an alpha
// channel or a transparent colour. An interlaced PNG is decoded whole,
// when it is at most MaxInterlacedPngBytes as RGBA, else refused as damaged.
constexpr uint64_t MaxInterlacedPngBytes = uint64_t{64} << 20;
ZelStatus OpenPngRows(const uint8_t* stream, size_t streamSize, int32_t width, int32_t height, PngRows*& rows,
                      bool& hasAlpha);
// A stream cut short (not one that fails otherwise) gives its rows up to
// the cut, and the rest black: true for them.
bool ReadPngRow(PngRows& rows, int32_t y, uint8_t* rgba);
// Rows, top first, before the cut or failure, of those asked so far.
int32_t PngRowsFound(const PngRows& rows);
void ClosePngRows(PngRows* rows);
