// The reentrant interface: every failure a status, state per call, sizes
// checked, and files replaced only when complete.
#include <cstdlib>

#include "bitmap_to_gif.h"
#include "bmp_reader.h"
#include "dib_check.h"
#include "gif_writer.h"
#include "input_file.h"
#include "output_file.h"

namespace {

// A null options pointer reads as this: no transparency, no interlacing, and the palette passed
// through ReplicateHighNibbles.
constexpr ZelGifOptions NoOptions = {0, 0, 0, 0};

// Everything one call works with besides the output.
struct Conversion {
  // Handed to PrepareDibSource, then changed by ReplicateHighNibbles unless the options ask for
  // the exact palette, before the layout takes it.
  ColourTable colours;
  DibSource dib;
  GifImageLayout layout;
};

// The palette and the layout the options ask for, from a DIB already checked.
ZelStatus ApplyOptions(const ZelGifOptions* givenOptions, Conversion& conversion) {
  const ZelGifOptions& options = givenOptions != nullptr ? *givenOptions : NoOptions;
  // 1, 4 or 8 bits give 2, 16 or 256 entries: with 4 bits a transparent index of 16 is refused, as
  // is any negative one.
  const int colourCount = 1 << conversion.dib.bitsPerPixel;
  if (options.transparency != 0 &&
      (options.transparentIndex < 0 || options.transparentIndex >= colourCount)) {
    return ZelBadTransparentIndex;
  }
  // Done before the layout is made, so the layout sees the table as adjusted.
  if (options.exactPalette == 0) ReplicateHighNibbles(conversion.colours, conversion.dib.bitsPerPixel);
  const bool interlaced = options.interlaced != 0;
  // Without transparency the background index is 0; with it, the transparent index goes on
  // unchanged, already checked against the palette.
  conversion.layout =
      options.transparency != 0
          ? TransparentGifLayout(conversion.dib, interlaced, options.transparentIndex, conversion.colours)
          : PlainGifLayout(conversion.dib, interlaced, 0, conversion.colours);
  return ZelOk;
}

ZelStatus PrepareConversion(const void* dibHeader, size_t dibHeaderSize, const void* dibPixels,
                            size_t dibPixelsSize, const ZelGifOptions* options,
                            Conversion& conversion) {
  const auto* header = static_cast<const uint8_t*>(dibHeader);
  const auto* pixels = static_cast<const uint8_t*>(dibPixels);
  // Null buffers are refused even with zero sizes.
  if (header == nullptr || pixels == nullptr) return ZelUnsupportedBitmap;
  // Checked before any field is read: IsSupportedDib reads up to byte 15 of the 40-byte header.
  if (dibHeaderSize < DibHeaderSize) return ZelTruncatedBitmap;
  if (!IsSupportedDib(header)) return ZelUnsupportedBitmap;
  // Only after IsSupportedDib passes, so the shift and the stride come from a checked depth and
  // size: an 8-bit 10 x 2 DIB needs 1064 header bytes and 2 rows of 12 = 24 pixel bytes.
  if (dibHeaderSize < DibHeaderBytesNeeded(header) || dibPixelsSize < DibPixelBytesNeeded(header)) {
    return ZelTruncatedBitmap;
  }
  // pixelBytes keeps its SIZE_MAX default and the rows stay bottom-up: the check above already
  // covered every row.
  conversion.dib = PrepareDibSource(header, pixels, conversion.colours);
  return ApplyOptions(options, conversion);
}

ZelStatus PrepareBmpConversion(const void* bmp, size_t bmpSize, const ZelGifOptions* options,
                               Conversion& conversion) {
  // A null buffer with size 0 goes on to OpenBmp, which decides what an empty file is.
  if (bmp == nullptr && bmpSize != 0) return ZelUnsupportedBitmap;
  BmpImage image;
  const ZelStatus status = OpenBmp(static_cast<const uint8_t*>(bmp), bmpSize, image);
  if (status != ZelOk) return status;
  conversion.dib = PrepareDibSource(image.dibHeader, image.pixels, conversion.colours);
  // From the file: its row order, and how many pixel bytes it really holds, the rows past them
  // reading as zeros.
  conversion.dib.topDown = image.topDown;
  conversion.dib.pixelBytes = image.pixelBytes;
  return ApplyOptions(options, conversion);
}

// Zeroed: the encoder's string table starts empty.
EncoderState* NewEncoderState() {
  return static_cast<EncoderState*>(std::calloc(1, sizeof(EncoderState)));
}

ZelStatus WriteFile(const char* outputPath, const Conversion& conversion) {
  EncoderState* encoder = NewEncoderState();
  auto* buffer = static_cast<uint8_t*>(std::malloc(FileBufferSize));
  // Both allocations are tried before either is checked; std::free takes null, so the frees at the
  // end cover a failure of either.
  ZelStatus status = encoder != nullptr && buffer != nullptr ? ZelOk : ZelOutOfMemory;
  OutputFile output{};
  // The output is opened only once the memory is there, so a failed allocation never opens it.
  if (status == ZelOk) status = OpenOutputFile(outputPath, output);
  if (status == ZelOk) {
    std::setvbuf(output.file, nullptr, _IONBF, 0);  // the sink's buffer is the only one
    OutputSink sink = FileSink(output.file, buffer);
    // No status comes back from these writes; FlushSink's result below is the only measure of
    // them.
    WriteGifImage(sink, conversion.layout, conversion.dib, *encoder);
    WriteGifTrailer(sink);
    const bool written = FlushSink(sink);
    status = CloseOutputFile(output, outputPath, written);
    // A failed write outweighs whatever CloseOutputFile reported, which was told of it through
    // written.
    if (!written) status = ZelWriteFailed;
  }
  std::free(buffer);
  std::free(encoder);
  return status;
}

ZelStatus EncodeToMemory(const Conversion& conversion, unsigned char** gifBytes, size_t* gifSize) {
  EncoderState* encoder = NewEncoderState();
  if (encoder == nullptr) return ZelOutOfMemory;
  OutputSink sink = MemorySink();
  WriteGifImage(sink, conversion.layout, conversion.dib, *encoder);
  WriteGifTrailer(sink);
  std::free(encoder);
  // A failed flush of the memory sink is reported as running out of memory; its partial bytes are
  // freed and the caller's outputs stay null and 0.
  if (!FlushSink(sink)) {
    std::free(sink.data);
    return ZelOutOfMemory;
  }
  *gifBytes = sink.data;
  *gifSize = sink.size;
  return ZelOk;
}

}  // namespace

extern "C" {

ZELLIB_API ZelStatus ZELLIB_CALL ZelWriteGifFile(const char* outputPath, const void* dibHeader,
                                                 size_t dibHeaderSize, const void* dibPixels,
                                                 size_t dibPixelsSize, const ZelGifOptions* options) {
  // A null path is reported as an unsupported bitmap, before the DIB is looked at.
  if (outputPath == nullptr) return ZelUnsupportedBitmap;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  if (status != ZelOk) return status;
  return WriteFile(outputPath, conversion);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelEncodeGif(const void* dibHeader, size_t dibHeaderSize,
                                              const void* dibPixels, size_t dibPixelsSize,
                                              const ZelGifOptions* options,
                                              unsigned char** gifBytes, size_t* gifSize) {
  // The outputs are cleared once they are known to exist, so every later failure leaves them null
  // and 0.
  if (gifBytes == nullptr || gifSize == nullptr) return ZelUnsupportedBitmap;
  *gifBytes = nullptr;
  *gifSize = 0;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  if (status != ZelOk) return status;
  return EncodeToMemory(conversion, gifBytes, gifSize);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelReadBmpInfo(const void* bmp, size_t bmpSize, ZelBmpInfo* info) {
  if ((bmp == nullptr && bmpSize != 0) || info == nullptr) return ZelUnsupportedBitmap;
  return ReadBmpInfo(static_cast<const uint8_t*>(bmp), bmpSize, *info);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmp(const void* bmp, size_t bmpSize,
                                               const ZelGifOptions* options,
                                               unsigned char** gifBytes, size_t* gifSize) {
  if (gifBytes == nullptr || gifSize == nullptr) return ZelUnsupportedBitmap;
  *gifBytes = nullptr;
  *gifSize = 0;
  Conversion conversion;
  const ZelStatus status = PrepareBmpConversion(bmp, bmpSize, options, conversion);
  if (status != ZelOk) return status;
  return EncodeToMemory(conversion, gifBytes, gifSize);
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
  // Fails with ZelOutputIsInput when gifPath names the input file, before any output is opened.
  ZelStatus status = OpenInputFile(bmpPath, gifPath, input);
  if (status != ZelOk) return status;
  Conversion conversion;
  status = PrepareBmpConversion(input.bytes, input.size, options, conversion);
  if (status == ZelOk) status = WriteFile(gifPath, conversion);
  // Closed after WriteFile, which reads the rows through the conversion prepared from these bytes,
  // and on every path once opening succeeded.
  CloseInputFile(input);
  return status;
}

// Released with std::free, as EncodeToMemory releases the sink's data itself.
ZELLIB_API void ZELLIB_CALL ZelFreeGif(unsigned char* gifBytes) { std::free(gifBytes); }

ZELLIB_API const char* ZELLIB_CALL ZelStatusText(ZelStatus status) {
  // There is no default: a value outside the listed ones falls through to the text after the
  // switch.
  switch (status) {
    case ZelOk: return "the GIF was written";
    case ZelUnsupportedBitmap: return "unsupported bitmap";
    case ZelCannotOpenOutput: return "could not open output file";
    case ZelWriteFailed: return "error writing output file";
    case ZelOutOfMemory: return "not enough memory";
    case ZelBadTransparentIndex: return "transparent index outside the palette";
    case ZelTruncatedBitmap: return "bitmap smaller than its header says";
    case ZelNotABitmap: return "not a bitmap file";
    case ZelDamagedBitmap: return "the bitmap file is damaged";
    case ZelCompressedBitmap: return "compressed bitmaps are not supported";
    case ZelUnsupportedDepth: return "only 1-, 4- and 8-bit bitmaps are supported";
    case ZelTooLargeForGif: return "larger than a GIF can hold (65535 x 65535)";
    case ZelCannotOpenBitmap: return "could not open the bitmap file";
  }
  return "unknown status";
}

}  // extern "C"
