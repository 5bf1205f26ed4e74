// One conversion's inputs checked and its options applied, shared by the
// functions that write a GIF to memory and those that write it to a file.
#pragma once

#include <cstddef>

#include "bitmap_to_gif.h"
#include "api/encoding_memory.h"
#include "colours/picture_indices.h"
#include "reading/dib_reader.h"
#include "writing/gif_writer.h"

// Everything one call works with besides the output.
struct Conversion {
  ColourTable colours;
  DibSource dib;
  GifImageLayout layout;
  PictureIndices picture;  // rows made from a BMP the DIB path does not read in place
  ZelConvertReport report;
  ZelProgressFn progress = nullptr;  // the caller's, told as rows are encoded
  void* progressContext = nullptr;
};

// The settings a caller's structure holds, the defaults for the rest.
ZelStatus ReadConvertOptions(const ZelConvertOptions* given, ZelConvertOptions& options);
// The defaults with the settings of a ZelGifOptions (null: all zero).
ZelConvertOptions ConvertOptionsFor(const ZelGifOptions* gifOptions);

// A DIB given as header and pixels, its sizes checked.
ZelStatus PrepareConversion(const void* dibHeader, size_t dibHeaderSize, const void* dibPixels,
                            size_t dibPixelsSize, const ZelGifOptions* options,
                            Conversion& conversion);
// A BMP file's bytes.
ZelStatus PrepareBmpConversion(const void* bmp, size_t bmpSize, const ZelConvertOptions& options,
                               Conversion& conversion);

// The status of a conversion whose GIF has been written: a picture whose
// rows turned out damaged fails it.
ZelStatus ConversionStatus(const Conversion& conversion);
// Copies what the conversion found into the caller's report, as far as it reaches.
void FillReport(const Conversion& conversion, ZelConvertReport* report);

// The GIF handed to write(context, ...) as it is encoded: ZelOk;
// ZelWriteFailed once write refused (it is not called again); or the
// conversion's own failure found while encoding.
ZelStatus WriteGif(const Conversion& conversion, EncodingMemory& memory, ZelWriteFn write,
                   void* context);
// The same with memory of its own: ZelOutOfMemory, before any call, when it
// cannot be had.
ZelStatus EncodeTo(const Conversion& conversion, ZelWriteFn write, void* context);

// The whole GIF in memory, released with free; on a failure nothing is kept.
ZelStatus EncodeToMemory(const Conversion& conversion, unsigned char** gifBytes, size_t* gifSize);
