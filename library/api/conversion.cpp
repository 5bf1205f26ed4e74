#include "api/conversion.h"

#include <cstdlib>

#include "reading/bmp_reader.h"
#include "reading/dib_check.h"

namespace {

constexpr ZelGifOptions NoOptions = {0, 0, 0, 0};

// The palette and the layout the options ask for, from a DIB already checked.
ZelStatus ApplyOptions(const ZelGifOptions* givenOptions, Conversion& conversion) {
  const ZelGifOptions& options = givenOptions != nullptr ? *givenOptions : NoOptions;
  const int colourCount = 1 << conversion.dib.bitsPerPixel;
  if (options.transparency != 0 &&
      (options.transparentIndex < 0 || options.transparentIndex >= colourCount)) {
    return ZelBadTransparentIndex;
  }
  if (options.exactPalette == 0) ReplicateHighNibbles(conversion.colours, conversion.dib.bitsPerPixel);
  const bool interlaced = options.interlaced != 0;
  conversion.layout =
      options.transparency != 0
          ? TransparentGifLayout(conversion.dib, interlaced, options.transparentIndex, conversion.colours)
          : PlainGifLayout(conversion.dib, interlaced, 0, conversion.colours);
  return ZelOk;
}

}  // namespace

ZelStatus PrepareConversion(const void* dibHeader, size_t dibHeaderSize, const void* dibPixels,
                            size_t dibPixelsSize, const ZelGifOptions* options,
                            Conversion& conversion) {
  const auto* header = static_cast<const uint8_t*>(dibHeader);
  const auto* pixels = static_cast<const uint8_t*>(dibPixels);
  if (header == nullptr || pixels == nullptr) return ZelUnsupportedBitmap;
  if (dibHeaderSize < DibHeaderSize) return ZelTruncatedBitmap;
  if (!IsSupportedDib(header)) return ZelUnsupportedBitmap;
  if (dibHeaderSize < DibHeaderBytesNeeded(header) || dibPixelsSize < DibPixelBytesNeeded(header)) {
    return ZelTruncatedBitmap;
  }
  conversion.dib = PrepareDibSource(header, pixels, conversion.colours);
  return ApplyOptions(options, conversion);
}

ZelStatus PrepareBmpConversion(const void* bmp, size_t bmpSize, const ZelGifOptions* options,
                               Conversion& conversion) {
  if (bmp == nullptr && bmpSize != 0) return ZelUnsupportedBitmap;
  BmpImage image;
  const ZelStatus status = OpenBmp(static_cast<const uint8_t*>(bmp), bmpSize, image);
  if (status != ZelOk) return status;
  conversion.dib = PrepareDibSource(image.dibHeader, image.pixels, conversion.colours);
  conversion.dib.topDown = image.topDown;
  conversion.dib.pixelBytes = image.pixelBytes;
  return ApplyOptions(options, conversion);
}

EncoderState* NewEncoderState() {
  return static_cast<EncoderState*>(std::calloc(1, sizeof(EncoderState)));
}

ZelStatus EncodeToMemory(const Conversion& conversion, unsigned char** gifBytes, size_t* gifSize) {
  EncoderState* encoder = NewEncoderState();
  if (encoder == nullptr) return ZelOutOfMemory;
  OutputSink sink = MemorySink();
  WriteGifImage(sink, conversion.layout, conversion.dib, *encoder);
  WriteGifTrailer(sink);
  std::free(encoder);
  if (!FlushSink(sink)) {
    std::free(sink.data);
    return ZelOutOfMemory;
  }
  *gifBytes = sink.data;
  *gifSize = sink.size;
  return ZelOk;
}
