#include "api/conversion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "reading/bmp_reader.h"
#include "reading/dib_check.h"
#include "writing/output_memory.h"

namespace {

constexpr ZelGifOptions NoGifOptions = {0, 0, 0, 0};
constexpr int MinColours = 2;

ZelConvertOptions DefaultOptions() {
  ZelConvertOptions options;
  options.structSize = sizeof options;
  options.gif = {0, 0, 0, 1};
  options.maxColours = MaxColourCount;
  options.dither = 1;
  options.progress = nullptr;
  options.progressContext = nullptr;
  return options;
}

// The GIF's block is first given the bytes of its pixels (a photograph's LZW
// data rarely takes more), a count byte per 255 of them and the headers, so
// that a large GIF is not copied as its block doubles; but no more than
// LargestFirstBlock, which a picture of one colour would not use.
constexpr uint64_t GifHeadersBytes = 1024;
constexpr uint64_t LargestFirstBlock = uint64_t{64} << 20;

size_t FirstBlockSize(const GifImageLayout& layout) {
  const uint64_t pixelBytes = static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) *
                              static_cast<uint64_t>(layout.bitsPerPixel) / 8;
  return static_cast<size_t>(std::min(pixelBytes + pixelBytes / 255 + GifHeadersBytes, LargestFirstBlock));
}

// Whether the caller's structure of size bytes holds the member that ends at end.
constexpr bool Holds(size_t size, size_t end) { return size >= end; }

// The palette and the layout the options ask for, from a DIB already checked.
ZelStatus ApplyOptions(const ZelGifOptions& options, Conversion& conversion) {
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
  conversion.report.colours = colourCount;
  conversion.report.transparent = options.transparency != 0;
  return ZelOk;
}

// A BMP of any other kind: its own colour table, or a palette chosen for it.
ZelStatus PreparePicture(const uint8_t* bmp, size_t bmpSize, const ZelConvertOptions& options,
                         Conversion& conversion) {
  PictureIndices& picture = conversion.picture;
  picture.progress = options.progress;
  picture.progressContext = options.progressContext;
  const ZelStatus status =
      OpenPictureIndices(bmp, bmpSize, options.maxColours, options.dither != 0, picture);
  if (status != ZelOk) return status;
  conversion.dib = PictureIndexSource(picture);
  const int bits = PictureColourTable(picture, conversion.colours);
  conversion.report.bitsPerPixel = picture.picture.fileBits;
  conversion.report.rowsFound = PictureRowsInFull(picture.picture);
  if (picture.ownPalette) {
    // The file's table as a DIB's: the same options, the same palette rule.
    conversion.dib.bitsPerPixel = bits;
    const ZelStatus applied = ApplyOptions(options.gif, conversion);
    conversion.dib.bitsPerPixel = 8;
    return applied;
  }
  // A chosen palette has no indices the caller could know.
  if (options.gif.transparency != 0) return ZelIndexWithoutPalette;
  const bool interlaced = options.gif.interlaced != 0;
  const int transparentIndex = picture.chosen.transparentIndex;
  conversion.layout =
      transparentIndex >= 0
          ? TransparentGifLayout(conversion.dib, interlaced, transparentIndex, conversion.colours)
          : PlainGifLayout(conversion.dib, interlaced, 0, conversion.colours);
  conversion.layout.bitsPerPixel = bits;
  conversion.report.colours = picture.chosen.size;
  conversion.report.reduced = picture.chosen.reduced;
  conversion.report.transparent = transparentIndex >= 0;
  return ZelOk;
}

// The caller's progress function told as the encoder takes rows.
struct RowProgress {
  ZelProgressFn report;
  void* context;
  unsigned rowsTotal;
  unsigned rowsDone;
  bool cancelled;  // report asked to stop
};

bool TellRowTaken(void* context) {
  auto& progress = *static_cast<RowProgress*>(context);
  if (++progress.rowsDone % ProgressEveryRows == 0) {
    progress.cancelled = progress.report(progress.context, progress.rowsDone, progress.rowsTotal) != 0;
  }
  return !progress.cancelled;
}

// Rows, in the order stored, whose pixels lie wholly inside the bytes given.
int DibRowsInFull(const DibSource& dib) {
  const uint64_t packed = PackedRowBytes(dib);
  const uint64_t available = dib.pixelBytes;
  if (available < packed) return 0;
  const uint64_t rows = (available - packed) / static_cast<uint32_t>(dib.rowStride) + 1;
  return static_cast<int>(std::min<uint64_t>(rows, static_cast<uint64_t>(dib.height)));
}

}  // namespace

ZelStatus ReadConvertOptions(const ZelConvertOptions* given, ZelConvertOptions& options) {
  options = DefaultOptions();
  if (given == nullptr) return ZelOk;
  const size_t size = given->structSize;
  if (!Holds(size, offsetof(ZelConvertOptions, gif) + sizeof given->gif)) return ZelBadOptions;
  options.gif = given->gif;
  if (Holds(size, offsetof(ZelConvertOptions, maxColours) + sizeof(int))) options.maxColours = given->maxColours;
  if (Holds(size, offsetof(ZelConvertOptions, dither) + sizeof(int))) options.dither = given->dither;
  if (Holds(size, offsetof(ZelConvertOptions, progressContext) + sizeof(void*))) {
    options.progress = given->progress;
    options.progressContext = given->progressContext;
  }
  if (options.maxColours < MinColours || options.maxColours > MaxColourCount) return ZelBadOptions;
  // Settings of a newer header that this library cannot honour: refused
  // unless they are zero, so that a caller never gets a GIF made without them.
  const auto* bytes = reinterpret_cast<const unsigned char*>(given);
  for (size_t offset = sizeof(ZelConvertOptions); offset < size; ++offset) {
    if (bytes[offset] != 0) return ZelBadOptions;
  }
  return ZelOk;
}

ZelConvertOptions ConvertOptionsFor(const ZelGifOptions* gifOptions) {
  ZelConvertOptions options = DefaultOptions();
  options.gif = gifOptions != nullptr ? *gifOptions : NoGifOptions;
  return options;
}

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
  return ApplyOptions(options != nullptr ? *options : NoGifOptions, conversion);
}

ZelStatus PrepareBmpConversion(const void* bmp, size_t bmpSize, const ZelConvertOptions& options,
                               Conversion& conversion) {
  if (bmp == nullptr && bmpSize != 0) return ZelUnsupportedBitmap;
  const auto* bytes = static_cast<const uint8_t*>(bmp);
  conversion.report = {};
  conversion.progress = options.progress;
  conversion.progressContext = options.progressContext;
  // Rows read in place, unless they have more colours than the caller allows.
  const bool inPlace = IsClassicBmp(bytes, bmpSize) &&
                       (1 << ReadDibUint16(bytes + BmpFileHeaderSize + DibBitCountOffset)) <= options.maxColours;
  if (inPlace) {
    BmpImage image;
    const ZelStatus status = OpenBmp(bytes, bmpSize, image);
    if (status != ZelOk) return status;
    conversion.dib = PrepareDibSource(image.dibHeader, image.pixels, conversion.colours);
    conversion.dib.topDown = image.topDown;
    conversion.dib.pixelBytes = image.pixelBytes;
    conversion.report.bitsPerPixel = conversion.dib.bitsPerPixel;
    conversion.report.rowsFound = DibRowsInFull(conversion.dib);
    return ApplyOptions(options.gif, conversion);
  }
  return PreparePicture(bytes, bmpSize, options, conversion);
}

ZelStatus ConversionStatus(const Conversion& conversion) {
  return conversion.picture.damaged ? ZelDamagedBitmap : ZelOk;
}

void FillReport(const Conversion& conversion, ZelConvertReport* report) {
  if (report == nullptr) return;
  ZelConvertReport found = conversion.report;
  found.width = conversion.dib.width;
  found.height = conversion.dib.height;
  // The members the caller's structure holds, each whole.
  constexpr size_t Members[] = {
      offsetof(ZelConvertReport, width),   offsetof(ZelConvertReport, height),
      offsetof(ZelConvertReport, bitsPerPixel), offsetof(ZelConvertReport, colours),
      offsetof(ZelConvertReport, reduced), offsetof(ZelConvertReport, transparent),
      offsetof(ZelConvertReport, rowsFound)};
  for (const size_t offset : Members) {
    if (Holds(report->structSize, offset + sizeof(int))) {
      std::memcpy(reinterpret_cast<char*>(report) + offset, reinterpret_cast<const char*>(&found) + offset,
                  sizeof(int));
    }
  }
}

ZelStatus WriteGif(const Conversion& conversion, EncodingMemory& memory, ZelWriteFn write,
                   void* context) {
  OutputSink sink = WriterSink(write, context, memory.buffer);
  const auto rowsTotal = static_cast<unsigned>(conversion.dib.height);
  RowProgress progress{conversion.progress, conversion.progressContext, rowsTotal, 0, false};
  DibSource counted = conversion.dib;
  if (progress.report != nullptr) {
    counted.rowTaken = TellRowTaken;
    counted.rowTakenContext = &progress;
  }
  WriteGifImage(sink, conversion.layout, counted, memory.encoder);
  WriteGifTrailer(sink);
  const bool written = FlushSink(sink);
  if (progress.report != nullptr && !progress.cancelled) {
    progress.cancelled = progress.report(progress.context, rowsTotal, rowsTotal) != 0;
  }
  if (progress.cancelled) return ZelCancelled;
  const ZelStatus rows = ConversionStatus(conversion);
  return rows != ZelOk ? rows : written ? ZelOk : ZelWriteFailed;
}

ZelStatus EncodeTo(const Conversion& conversion, ZelWriteFn write, void* context) {
  EncodingMemory* memory = BorrowEncodingMemory();
  if (memory == nullptr) return ZelOutOfMemory;
  const ZelStatus status = WriteGif(conversion, *memory, write, context);
  ReturnEncodingMemory(memory);
  return status;
}

ZelStatus EncodeToMemory(const Conversion& conversion, unsigned char** gifBytes, size_t* gifSize) {
  MemoryBlock block = StartMemoryBlock(FirstBlockSize(conversion.layout));
  ZelStatus status = EncodeTo(conversion, AppendToBlock, &block);
  // The block refuses bytes only when it cannot grow.
  if (status == ZelWriteFailed) status = ZelOutOfMemory;
  if (status != ZelOk) {
    std::free(block.data);
    return status;
  }
  TrimMemoryBlock(block);
  *gifBytes = block.data;
  *gifSize = block.size;
  return ZelOk;
}
