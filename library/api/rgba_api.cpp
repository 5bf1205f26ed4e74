// A still picture from the caller's RGBA pixels: the colour stage reads them
// where they lie.
#include <cstring>

#include "bitmap_to_gif.h"
#include "api/conversion.h"
#include "colours/mapped_rows.h"
#include "gif_limits.h"

namespace {

// Bytes per RGBA pixel: red, green, blue, then alpha.
constexpr size_t RgbaBytes = 4;

// The caller's pixels and their row pitch in bytes. This is the context ReadCallerRow is given.
struct CallerPixels {
  const uint8_t* rgba;
  size_t stride;
};

// Points into the caller's buffer without copying, so the scratch buffer is unused. For example, a
// stride of 400 and y of 3 give an offset of 1200 bytes.
const uint8_t* ReadCallerRow(void* context, int y, uint8_t*) {
  const auto& pixels = *static_cast<const CallerPixels*>(context);
  return pixels.rgba + pixels.stride * static_cast<size_t>(y);
}

// MappedRows writes row y's palette indices into the writer's buffer, and that same buffer is
// handed back as the row.
ZelStatus ReadMappedRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  *row = buffer;
  return static_cast<MappedRows*>(context)->Map(y, buffer);
}

}  // namespace

extern "C" {

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertRgba(const void* rgba, int width, int height, size_t stride,
                                                const ZelConvertOptions* options, unsigned char** gifBytes,
                                                size_t* gifSize, ZelConvertReport* report) {
  if (gifBytes == nullptr || gifSize == nullptr) return ZelInvalidArgument;
  *gifBytes = nullptr;
  *gifSize = 0;
  ZelConvertOptions settings;
  ZelStatus status = ReadConvertOptions(options, settings);
  if (status != ZelOk) return status;
  if (rgba == nullptr || width < 1 || height < 1) return ZelUnsupportedBitmap;
  if (width > MaxGifDimension || height > MaxGifDimension) return ZelTooLargeForGif;
  // Dividing the stride instead of multiplying the width by 4 cannot overflow. For example, a
  // stride of 399 with a width of 100 gives 99, which is less than 100, so the call fails with
  // ZelTruncatedBitmap.
  if (stride / RgbaBytes < static_cast<size_t>(width)) return ZelTruncatedBitmap;
  // A transparent palette index in the options needs a palette from the caller, and RGBA pixels
  // have none. Transparency can come only from the chosen palette's transparentIndex.
  if (settings.gif.transparency != 0) return ZelIndexWithoutPalette;

  CallerPixels pixels{static_cast<const uint8_t*>(rgba), stride};
  const RgbaRows source = {width, height, &pixels, ReadCallerRow};
  ChosenPalette chosen;
  status = ChoosePalette(source, settings.maxColours, chosen);
  if (status != ZelOk) return status;
  MappedRows mapped;
  status = mapped.Start(source, chosen, settings.dither != 0);
  if (status != ZelOk) return status;

  Conversion conversion;
  conversion.report = {};
  // Entries past chosen.size stay zero, which is black.
  std::memset(&conversion.colours, 0, sizeof conversion.colours);
  for (int entry = 0; entry < chosen.size; ++entry) {
    conversion.colours.red[entry] = chosen.red[entry];
    conversion.colours.green[entry] = chosen.green[entry];
    conversion.colours.blue[entry] = chosen.blue[entry];
  }
  // The smallest bit count of at least 1 that holds the palette. For example, 2 colours give 1
  // bit, 3 give 2, and 200 give 8.
  int bits = 1;
  while ((1 << bits) < chosen.size) ++bits;
  // The rows read through &mapped, so the encoding has to happen within this call, while mapped is
  // still alive.
  conversion.rows = {width, height, bits, ReadMappedRow, nullptr, &mapped};
  const bool interlaced = settings.gif.interlaced != 0;
  conversion.still =
      chosen.transparentIndex >= 0
          ? TransparentGifStill(conversion.rows, interlaced, chosen.transparentIndex, conversion.colours)
          : PlainGifStill(conversion.rows, interlaced, 0, conversion.colours);
  conversion.still.frame.lossy = settings.lossy;
  // The input always has 4 bytes per pixel, whatever the palette.
  conversion.report.bitsPerPixel = 32;
  conversion.report.colours = chosen.size;
  conversion.report.reduced = chosen.reduced;
  conversion.report.transparent = chosen.transparentIndex >= 0;
  status = EncodeToMemory(conversion, gifBytes, gifSize);
  if (status == ZelOk) FillReport(conversion, report);
  return status;
}

}  // extern "C"
