// The three original exports: the file written in place, every failure a
// text on standard output and the end of the process.
#include <cstdio>

#include "bitmap_to_gif.h"
#include "api/colour_tables.h"
#include "api/conversion_failure.h"
#include "api/row_sources.h"
#include "reading/dib_check.h"
#include "writing/gif_writer.h"
#include "writing/output_file.h"

namespace {

// Static like the rest of these exports' state: no allocation can fail.
EncoderState encoderState;
uint8_t fileBuffer[SinkBufferSize];

int Convert(const char* outputPath, const void* dibHeader, const void* dibPixels,
            int transparency, int transparentIndex, int interlaced) {
  const auto* header = static_cast<const uint8_t*>(dibHeader);
  const auto* pixels = static_cast<const uint8_t*>(dibPixels);
  if (outputPath == nullptr || header == nullptr || pixels == nullptr || !IsSupportedDib(header)) {
    FailConversion(UnsupportedBitmapText);
  }
  DibSource dib = PrepareDibSource(header, pixels);
  const GifRows rows = StoredRows(dib);
  ColourTable colours;
  ReadDibColours(header, dib.bitsPerPixel, colours);
  ReplicateHighNibbles(colours, dib.bitsPerPixel);
  const GifStill still =
      transparency != 0 ? TransparentGifStill(rows, interlaced != 0, transparentIndex, colours)
                        : PlainGifStill(rows, interlaced != 0, 0, colours);

  std::FILE* file = std::fopen(outputPath, "wb");
  if (file == nullptr) FailConversion(CouldNotOpenOutputText);
  std::setvbuf(file, nullptr, _IONBF, 0);  // the sink's buffer is the only one
  OutputSink sink = WriterSink(WriteToFile, file, fileBuffer);
  // A DIB's rows cannot fail: only the file can.
  const bool written = WriteGifStill(sink, still, rows, encoderState) == ZelOk && FlushSink(sink);
  if (std::fclose(file) != 0 || !written) FailConversion(ErrorWritingOutputText);
  return 1;
}

}  // namespace

extern "C" {

ZELLIB_API int ZELLIB_CALL ConvertBitmapToGIF(const char* outputPath, const void* dibHeader,
                                              const void* dibPixels) {
  return Convert(outputPath, dibHeader, dibPixels, 0, 0, 0);
}

ZELLIB_API int ZELLIB_CALL ConvertBitmapToGIFEx(const char* outputPath, const void* dibHeader,
                                                const void* dibPixels, int transparency,
                                                int transparentIndex) {
  return Convert(outputPath, dibHeader, dibPixels, transparency, transparentIndex, 0);
}

ZELLIB_API int ZELLIB_CALL ConvertBitmapToGIFEx2(const char* outputPath, const void* dibHeader,
                                                 const void* dibPixels, int transparency,
                                                 int transparentIndex, int interlaced) {
  return Convert(outputPath, dibHeader, dibPixels, transparency, transparentIndex, interlaced);
}

#ifdef _WIN32
// The library needs no set-up or clean-up: every load and unload
// notification, for the process or a thread, is answered with success.
int __stdcall DllMain(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) { return 1; }
#endif

}  // extern "C"
