#include "api/conversion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "api/colour_tables.h"
#include "api/rows_read_ahead.h"
#include "writing/lossy_lzw_encoder.h"
#include "reading/bmp_headers.h"
#include "reading/bmp_reader.h"
#include "reading/dib_check.h"
#include "writing/output_memory.h"

namespace {

constexpr ZelGifOptions NoGifOptions = {0, 0, 0, 0};
constexpr int MinColours = 2;
constexpr int MostThreads = 2;  // ZelConvertOptions.threads

ZelConvertOptions DefaultOptions() {
  ZelConvertOptions options;
  options.structSize = sizeof options;
  options.gif = {0, 0, 0, 1};
  options.maxColours = MaxColourCount;
  options.dither = 1;
  options.progress = nullptr;
  options.progressContext = nullptr;
  options.threads = 1;
  options.lossy = 0;
  return options;
}

// The GIF's block is first given the bytes of its pixels (a photograph's LZW
// data rarely takes more), a count byte per 255 of them and the headers, so
// that a large GIF is not copied as its block doubles; but no more than
// LargestFirstBlock, which a picture of one colour would not use.
constexpr uint64_t GifHeadersBytes = 1024;
constexpr uint64_t LargestFirstBlock = uint64_t{64} << 20;

size_t FirstBlockSize(const GifStill& still) {
  const uint64_t pixelBytes = static_cast<uint64_t>(still.frame.width) * static_cast<uint64_t>(still.frame.height) *
                              static_cast<uint64_t>(still.frame.bitsPerPixel) / 8;
  return static_cast<size_t>(std::min(pixelBytes + pixelBytes / 255 + GifHeadersBytes, LargestFirstBlock));
}

// Whether the caller's structure of size bytes holds the member that ends at end.
constexpr bool Holds(size_t size, size_t end) { return size >= end; }

// The palette and the picture the options ask for, for rows of indices into
// a colour table that the caller knows (a DIB's, a file's).
ZelStatus ApplyOptions(const ZelGifOptions& options, Conversion& conversion) {
  const int bits = conversion.rows.bitsPerPixel;
  const int colourCount = 1 << bits;
  if (options.transparency != 0 &&
      (options.transparentIndex < 0 || options.transparentIndex >= colourCount)) {
    return ZelBadTransparentIndex;
  }
  if (options.exactPalette == 0) ReplicateHighNibbles(conversion.colours, bits);
  const bool interlaced = options.interlaced != 0;
  conversion.still =
      options.transparency != 0
          ? TransparentGifStill(conversion.rows, interlaced, options.transparentIndex, conversion.colours)
          : PlainGifStill(conversion.rows, interlaced, 0, conversion.colours);
  conversion.report.colours = colourCount;
  conversion.report.transparent = options.transparency != 0;
  return ZelOk;
}

// Rows, in the order stored, whose pixels lie wholly inside the bytes given.
int DibRowsInFull(const DibSource& dib) {
  const uint64_t packed = PackedRowBytes(dib);
  const uint64_t available = dib.pixelBytes;
  if (available < packed) return 0;
  const uint64_t rows = (available - packed) / static_cast<uint32_t>(dib.rowStride) + 1;
  return static_cast<int>(std::min<uint64_t>(rows, static_cast<uint64_t>(dib.height)));
}

// Rows read where they lie: a DIB's, or a classic BMP file's.
ZelStatus PrepareStoredRows(const uint8_t* dibHeader, const ZelGifOptions& options, Conversion& conversion) {
  conversion.rows = StoredRows(conversion.dib);
  conversion.report.rowsFound = DibRowsInFull(conversion.dib);
  ReadDibColours(dibHeader, conversion.dib.bitsPerPixel, conversion.colours);
  return ApplyOptions(options, conversion);
}

// A BMP of any other kind: its own colour table, or a palette chosen for it.
ZelStatus PreparePicture(const uint8_t* bmp, size_t bmpSize, const ZelConvertOptions& options,
                         Conversion& conversion) {
  PictureRows& picture = conversion.picture;
  const ZelStatus status =
      OpenPictureRows(bmp, bmpSize, options.maxColours, options.dither != 0, conversion.progress, picture);
  if (status != ZelOk) return status;
  conversion.rows = PictureGifRows(picture);
  conversion.readAhead = options.threads >= 2 && options.gif.interlaced == 0;
  PictureColourTable(picture, conversion.colours);
  conversion.report.bitsPerPixel = picture.picture.fileBits;
  conversion.report.rowsFound = PictureRowsInFull(picture.picture);
  // The file's table as a DIB's: the same options, the same palette rule.
  if (picture.ownPalette) return ApplyOptions(options.gif, conversion);
  // A chosen palette has no indices the caller could know.
  if (options.gif.transparency != 0) return ZelIndexWithoutPalette;
  const bool interlaced = options.gif.interlaced != 0;
  const int transparentIndex = picture.chosen.transparentIndex;
  conversion.still =
      transparentIndex >= 0
          ? TransparentGifStill(conversion.rows, interlaced, transparentIndex, conversion.colours)
          : PlainGifStill(conversion.rows, interlaced, 0, conversion.colours);
  conversion.report.colours = picture.chosen.size;
  conversion.report.reduced = picture.chosen.reduced;
  conversion.report.transparent = transparentIndex >= 0;
  return ZelOk;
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
  if (Holds(size, offsetof(ZelConvertOptions, threads) + sizeof(int))) options.threads = given->threads;
  if (Holds(size, offsetof(ZelConvertOptions, lossy) + sizeof(int))) options.lossy = given->lossy;
  if (options.maxColours < MinColours || options.maxColours > MaxColourCount) return ZelBadOptions;
  if (options.threads < 0 || options.threads > MostThreads) return ZelBadOptions;
  if (options.lossy < 0 || options.lossy > MaxLossyLevel) return ZelBadOptions;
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
  conversion.dib = PrepareDibSource(header, pixels);
  return PrepareStoredRows(header, options != nullptr ? *options : NoGifOptions, conversion);
}

ZelStatus PrepareBmpConversion(const void* bmp, size_t bmpSize, const ZelConvertOptions& options,
                               Conversion& conversion) {
  if (bmp == nullptr && bmpSize != 0) return ZelUnsupportedBitmap;
  const auto* bytes = static_cast<const uint8_t*>(bmp);
  conversion.report = {};
  conversion.progress.report = options.progress;
  conversion.progress.context = options.progressContext;
  BmpHeaders headers;
  const ZelStatus read = ReadBmpHeaders(bytes, bmpSize, headers);
  if (read != ZelOk) return read;
  // The one choice of rows: a classic file's read where they lie, unless
  // they have more colours than the caller allows; any other file's made by
  // the picture reader and, where needed, the colour stage.
  if (IsClassicBmp(headers) && (1 << headers.bitsPerPixel) <= options.maxColours) {
    BmpImage image;
    const ZelStatus status = OpenBmp(bytes, bmpSize, image);
    if (status != ZelOk) return status;
    conversion.dib = PrepareDibSource(image.dibHeader, image.pixels);
    conversion.dib.topDown = image.topDown;
    conversion.dib.pixelBytes = image.pixelBytes;
    conversion.report.bitsPerPixel = conversion.dib.bitsPerPixel;
    const ZelStatus prepared = PrepareStoredRows(image.dibHeader, options.gif, conversion);
    conversion.still.frame.lossy = options.lossy;
    return prepared;
  }
  const ZelStatus prepared = PreparePicture(bytes, bmpSize, options, conversion);
  conversion.still.frame.lossy = options.lossy;
  return prepared;
}

void FillReport(const Conversion& conversion, ZelConvertReport* report) {
  if (report == nullptr) return;
  ZelConvertReport found = conversion.report;
  found.width = conversion.rows.width;
  found.height = conversion.rows.height;
  // A JPEG or PNG stream shows where it ends only once its rows are read.
  if (conversion.picture.open) found.rowsFound = PictureRowsInFull(conversion.picture.picture);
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

ZelStatus WriteGif(Conversion& conversion, EncodingMemory& memory, ZelWriteFn write, void* context) {
  OutputSink sink = WriterSink(write, context, memory.buffer);
  RowProgress& progress = conversion.progress;
  const bool told = progress.report != nullptr;
  RowsReadAhead ahead;
  const GifRows made = conversion.readAhead ? ahead.Start(conversion.rows) : conversion.rows;
  const GifRows rows = told ? ProgressGifRows(made, progress) : made;
  const ZelStatus status = WriteGifStill(sink, conversion.still, rows, memory.encoder);
  if (status != ZelOk) return status;
  if (!FlushSink(sink)) return ZelWriteFailed;
  return told ? TellRowsDone(progress) : ZelOk;
}

ZelStatus EncodeTo(Conversion& conversion, ZelWriteFn write, void* context) {
  const EncodingMemoryLease memory;
  if (memory.get() == nullptr) return ZelOutOfMemory;
  return WriteGif(conversion, *memory.get(), write, context);
}

ZelStatus EncodeToMemory(Conversion& conversion, unsigned char** gifBytes, size_t* gifSize) {
  MemoryBlock block = StartMemoryBlock(FirstBlockSize(conversion.still));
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
