// The reentrant interface into the caller's write function: the GIF handed
// over as it is encoded, never held whole.
#include "bitmap_to_gif.h"
#include "api/conversion.h"

extern "C" {

// PrepareConversion checks the DIB and options and fills conversion before anything is encoded, so
// a refusal returns here and write is never called; write is passed only to EncodeTo.
ZELLIB_API ZelStatus ZELLIB_CALL ZelEncodeGifTo(const void* dibHeader, size_t dibHeaderSize,
                                                const void* dibPixels, size_t dibPixelsSize,
                                                const ZelGifOptions* options, ZelWriteFn write,
                                                void* context) {
  if (write == nullptr) return ZelInvalidArgument;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  if (status != ZelOk) return status;
  return EncodeTo(conversion, write, context);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpTo(const void* bmp, size_t bmpSize,
                                                 const ZelConvertOptions* options, ZelWriteFn write,
                                                 void* context, ZelConvertReport* report) {
  // A null write fails before the options are read or the bitmap looked at.
  if (write == nullptr) return ZelInvalidArgument;
  ZelConvertOptions settings;
  ZelStatus status = ReadConvertOptions(options, settings);
  Conversion conversion;
  // Each step runs only while status is still ZelOk, so the first failure's status is returned and
  // the later steps are skipped.
  if (status == ZelOk) status = PrepareBmpConversion(bmp, bmpSize, settings, conversion);
  if (status == ZelOk) status = EncodeTo(conversion, write, context);
  // The report is filled only on success; on any failure FillReport is not called and report is
  // left as it was.
  if (status == ZelOk) FillReport(conversion, report);
  return status;
}

}  // extern "C"
