// One conversion's inputs checked and its options applied, shared by the
// functions that write a GIF to memory and those that write it to a file.
#pragma once

#include <cstddef>

#include "bitmap_to_gif.h"
#include "reading/dib_reader.h"
#include "writing/gif_writer.h"

// Everything one call works with besides the output.
struct Conversion {
  ColourTable colours;
  DibSource dib;
  GifImageLayout layout;
};

// A DIB given as header and pixels, its sizes checked.
ZelStatus PrepareConversion(const void* dibHeader, size_t dibHeaderSize, const void* dibPixels,
                            size_t dibPixelsSize, const ZelGifOptions* options,
                            Conversion& conversion);
// A BMP file's bytes.
ZelStatus PrepareBmpConversion(const void* bmp, size_t bmpSize, const ZelGifOptions* options,
                               Conversion& conversion);

// A zeroed state (the string table starts empty), or null; released with free.
EncoderState* NewEncoderState();

// The whole GIF in memory, released with free; on a failure nothing is kept.
ZelStatus EncodeToMemory(const Conversion& conversion, unsigned char** gifBytes, size_t* gifSize);
