// The reentrant interface's files: a GIF file is replaced only once it is
// complete, and a BMP file is mapped rather than copied.
#include <cstdio>
#include <cstdlib>

#include "bitmap_to_gif.h"
#include "api/conversion.h"
#include "reading/input_file.h"
#include "writing/output_file.h"

namespace {

ZelStatus WriteFile(const char* outputPath, const Conversion& conversion) {
  EncoderState* encoder = NewEncoderState();
  auto* buffer = static_cast<uint8_t*>(std::malloc(FileBufferSize));
  ZelStatus status = encoder != nullptr && buffer != nullptr ? ZelOk : ZelOutOfMemory;
  OutputFile output{};
  if (status == ZelOk) status = OpenOutputFile(outputPath, output);
  if (status == ZelOk) {
    std::setvbuf(output.file, nullptr, _IONBF, 0);  // the sink's buffer is the only one
    OutputSink sink = FileSink(output.file, buffer);
    WriteGifImage(sink, conversion.layout, conversion.dib, *encoder);
    WriteGifTrailer(sink);
    const bool written = FlushSink(sink);
    status = CloseOutputFile(output, outputPath, written);
    if (!written) status = ZelWriteFailed;
  }
  std::free(buffer);
  std::free(encoder);
  return status;
}

}  // namespace

extern "C" {

ZELLIB_API ZelStatus ZELLIB_CALL ZelWriteGifFile(const char* outputPath, const void* dibHeader,
                                                 size_t dibHeaderSize, const void* dibPixels,
                                                 size_t dibPixelsSize, const ZelGifOptions* options) {
  if (outputPath == nullptr) return ZelUnsupportedBitmap;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  if (status != ZelOk) return status;
  return WriteFile(outputPath, conversion);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFile(const void* bmp, size_t bmpSize,
                                                     const char* gifPath,
                                                     const ZelGifOptions* options) {
  if (gifPath == nullptr) return ZelUnsupportedBitmap;
  Conversion conversion;
  const ZelStatus status = PrepareBmpConversion(bmp, bmpSize, options, conversion);
  if (status != ZelOk) return status;
  return WriteFile(gifPath, conversion);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFile(const char* bmpPath, const char* gifPath,
                                                   const ZelGifOptions* options) {
  if (bmpPath == nullptr || gifPath == nullptr) return ZelUnsupportedBitmap;
  InputFile input;
  ZelStatus status = OpenInputFile(bmpPath, gifPath, input);
  if (status != ZelOk) return status;
  Conversion conversion;
  status = PrepareBmpConversion(input.bytes, input.size, options, conversion);
  if (status == ZelOk) status = WriteFile(gifPath, conversion);
  CloseInputFile(input);
  return status;
}

}  // extern "C"
