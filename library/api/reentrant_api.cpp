// The reentrant interface in memory: every failure a status, state per call,
// sizes checked, nothing printed and no file touched.
#include <cstdlib>

#include "bitmap_to_gif.h"
#include "reading/bmp_reader.h"
#include "api/conversion.h"

extern "C" {

// The null check on the outputs comes first, and both outputs are cleared before any other check.
// After any later failure the caller sees a null buffer and a size of 0.
ZELLIB_API ZelStatus ZELLIB_CALL ZelEncodeGif(const void* dibHeader, size_t dibHeaderSize,
                                              const void* dibPixels, size_t dibPixelsSize,
                                              const ZelGifOptions* options,
                                              unsigned char** gifBytes, size_t* gifSize) {
  if (gifBytes == nullptr || gifSize == nullptr) return ZelInvalidArgument;
  *gifBytes = nullptr;
  *gifSize = 0;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  // The conversion returns its own status, such as a bad transparent index, before any output is
  // made.
  if (status != ZelOk) return status;
  return EncodeToMemory(conversion, gifBytes, gifSize);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelReadBmpInfo(const void* bmp, size_t bmpSize, ZelBmpInfo* info) {
  if (info == nullptr) return ZelInvalidArgument;
  // Null with a nonzero size is rejected here. Null with size 0 is passed on, and ReadBmpInfo sees
  // an empty input.
  if (bmp == nullptr && bmpSize != 0) return ZelUnsupportedBitmap;
  // The status from ReadBmpInfo is returned as it is.
  return ReadBmpInfo(static_cast<const uint8_t*>(bmp), bmpSize, *info);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmp(const void* bmp, size_t bmpSize,
                                               const ZelGifOptions* options,
                                               unsigned char** gifBytes, size_t* gifSize) {
  // The GIF options are turned into the extended options, and the call goes on with no report.
  const ZelConvertOptions convertOptions = ConvertOptionsFor(options);
  return ZelConvertBmpEx(bmp, bmpSize, &convertOptions, gifBytes, gifSize, nullptr);
}

ZELLIB_API void ZELLIB_CALL ZelInitConvertOptions(ZelConvertOptions* options) {
  // Fills options with the values ReadConvertOptions gives when it has no options to read, so the
  // defaults are the same as passing null options. A null pointer does nothing, and the returned
  // status is dropped.
  if (options != nullptr) ReadConvertOptions(nullptr, *options);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpEx(const void* bmp, size_t bmpSize,
                                                 const ZelConvertOptions* options,
                                                 unsigned char** gifBytes, size_t* gifSize,
                                                 ZelConvertReport* report) {
  // As in ZelEncodeGif, the outputs are checked and cleared before anything else. Each later step
  // runs only if the one before it returned ZelOk.
  if (gifBytes == nullptr || gifSize == nullptr) return ZelInvalidArgument;
  *gifBytes = nullptr;
  *gifSize = 0;
  ZelConvertOptions settings;
  ZelStatus status = ReadConvertOptions(options, settings);
  Conversion conversion;
  if (status == ZelOk) status = PrepareBmpConversion(bmp, bmpSize, settings, conversion);
  if (status == ZelOk) status = EncodeToMemory(conversion, gifBytes, gifSize);
  // The report is filled only when the bytes were made, so on failure it is left untouched.
  if (status == ZelOk) FillReport(conversion, report);
  return status;
}

// std::free accepts null, so this may be called after a failed call, which set gifBytes to null.
ZELLIB_API void ZELLIB_CALL ZelFreeGif(unsigned char* gifBytes) { std::free(gifBytes); }

// A value outside the listed statuses leaves the switch without a match and gets the text below.
ZELLIB_API const char* ZELLIB_CALL ZelStatusText(ZelStatus status) {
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
    case ZelCompressedBitmap: return "the bitmap is compressed in a way no reader knows";
    case ZelUnsupportedDepth: return "no bitmap has this number of bits per pixel";
    case ZelTooLargeForGif: return "larger than a GIF can hold (65535 x 65535)";
    case ZelCannotOpenBitmap: return "could not open the bitmap file";
    case ZelEmbeddedImageUnsupported: return "this build cannot read the JPEG or PNG inside the bitmap";
    case ZelBadOptions: return "the conversion options are not valid";
    case ZelIndexWithoutPalette: return "a transparent palette index needs a picture with a palette";
    case ZelInvalidArgument: return "a required argument is missing";
    case ZelCancelled: return "stopped by the caller";
    case ZelFrameSizeMismatch: return "the frame is not the size of the animation";
    case ZelNoFrames: return "the animation has no frames";
    case ZelFrameTooLarge: return "the frame has more pixels to keep than the animation allows";
    case ZelOutputIsInput: return "the GIF would be written over the bitmap file it is made from";
  }
  return "unknown status";
}

ZELLIB_API const char* ZELLIB_CALL ZelVersion(void) { return ZELLIB_VERSION_STRING; }

}  // extern "C"
