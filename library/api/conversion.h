// One conversion's inputs checked, its options applied and its stages
// joined: the rows a reader or the colour stage gives, handed to the GIF
// writer. Shared by the functions that write a GIF to memory, to a file and
// to a write function.
#pragma once

#include <cstddef>

#include "bitmap_to_gif.h"
#include "api/encoding_memory.h"
#include "api/row_progress.h"
#include "api/row_sources.h"
#include "reading/dib_reader.h"
#include "writing/gif_picture.h"
#include "writing/gif_writer.h"

// Everything one call works with besides the output. Its rows point into it:
// it stays where it was made.
struct Conversion {
  ColourTable colours;
  DibSource dib;          // rows read where they lie: a DIB, or a classic BMP
  PictureRows picture;    // rows made from any other BMP
  GifRows rows;           // one of the two, as the writer takes them
  GifStill still;
  ZelConvertReport report;
  RowProgress progress;   // the caller's progress function, told as rows are counted and encoded
  bool readAhead = false; // the picture's rows are made on a second thread as they are encoded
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

// Copies what the conversion found into the caller's report, as far as it reaches.
void FillReport(const Conversion& conversion, ZelConvertReport* report);

// The GIF handed to write(context, ...) as it is encoded: ZelOk;
// ZelWriteFailed once write refused (it is not called again); or the
// failure that stopped the rows (ZelDamagedBitmap, ZelOutOfMemory,
// ZelCancelled when the caller's progress function asked to stop). Every
// failure ends the encoding at once.
ZelStatus WriteGif(Conversion& conversion, EncodingMemory& memory, ZelWriteFn write, void* context);
// The same with memory of its own: ZelOutOfMemory, before any call, when it
// cannot be had.
ZelStatus EncodeTo(Conversion& conversion, ZelWriteFn write, void* context);

// The whole GIF in memory, released with free; on a failure nothing is kept.
ZelStatus EncodeToMemory(Conversion& conversion, unsigned char** gifBytes, size_t* gifSize);
