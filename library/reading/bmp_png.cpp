#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "reading/bmp_embedded.h"

constexpr size_t RgbaBytes = 4;
constexpr uint8_t Opaque = 255;
// The compressed rows are taken this many bytes at a time (libpng's default
// is 8 KiB): a stream cut short gives the rows its bytes hold but for at
// most these.
constexpr size_t PixelDataReadSize = 256;

struct PngRows {
  png_structp decoder;
  png_infop info;
  const uint8_t* stream;
  size_t streamSize;
  size_t position;     // of the next byte libpng reads
  int32_t width;
  int32_t height;
  int32_t nextRow;     // the row the decoder gives next
  int32_t failedRow;   // the first row the stream failed to give; height while none has
  uint8_t* picture;    // an interlaced PNG: every row, RGBA
  bool hasAlpha;
  bool outOfMemory;    // the picture's block could not be had: not the stream's fault
  bool cut;            // the stream ended before libpng had what it asked for
};

namespace {

[[noreturn]] void Fail(png_structp decoder, png_const_charp) { png_longjmp(decoder, 1); }

void Quiet(png_structp, png_const_charp) {}

void ReadBytes(png_structp decoder, png_bytep into, size_t count) {
  auto* rows = static_cast<PngRows*>(png_get_io_ptr(decoder));
  if (count > rows->streamSize - rows->position) {
    rows->cut = true;
    png_error(decoder, "cut short");
  }
  std::memcpy(into, rows->stream + rows->position, count);
  rows->position += count;
}

void StopPng(PngRows& rows) {
  if (rows.decoder != nullptr) png_destroy_read_struct(&rows.decoder, &rows.info, nullptr);
  rows.decoder = nullptr;
  rows.info = nullptr;
}

// A new decoder at the stream's start; false when out of memory.
bool CreatePng(PngRows& rows) {
  StopPng(rows);
  rows.decoder = png_create_read_struct(PNG_LIBPNG_VER_STRING, &rows, Fail, Quiet);
  if (rows.decoder == nullptr) return false;
  rows.info = png_create_info_struct(rows.decoder);
  if (rows.info == nullptr) return false;
  rows.position = 0;
  png_set_read_fn(rows.decoder, &rows, ReadBytes);
  png_set_compression_buffer_size(rows.decoder, PixelDataReadSize);
  // Of the ancillary chunks only tRNS matters to the rows, and a count of -1
  // keeps it and skips the rest unread: a text or colour profile chunk of a
  // few KB inflates to 8 MB, and 200 of them cost a minute per decoding.
  png_set_keep_unknown_chunks(rows.decoder, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  return true;
}

// Reads the header and asks for RGBA, 8 bits a channel; false when the
// picture is not width x height or an interlaced one is too large.
// Called only under a setjmp of the decoder.
bool StartPng(PngRows& rows) {
  png_read_info(rows.decoder, rows.info);
  if (png_get_image_width(rows.decoder, rows.info) != static_cast<png_uint_32>(rows.width) ||
      png_get_image_height(rows.decoder, rows.info) != static_cast<png_uint_32>(rows.height)) {
    return false;
  }
  rows.hasAlpha = (png_get_color_type(rows.decoder, rows.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                  png_get_valid(rows.decoder, rows.info, PNG_INFO_tRNS) != 0;
  png_set_expand(rows.decoder);
  png_set_strip_16(rows.decoder);
  png_set_gray_to_rgb(rows.decoder);
  png_set_add_alpha(rows.decoder, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(rows.decoder);
  png_read_update_info(rows.decoder, rows.info);
  const size_t rowBytes = RgbaBytes * static_cast<size_t>(rows.width);
  if (png_get_rowbytes(rows.decoder, rows.info) != rowBytes) return false;
  rows.nextRow = 0;
  if (passes == 1) return true;
  if (uint64_t{rowBytes} * static_cast<uint64_t>(rows.height) > MaxInterlacedPngBytes) return false;
  // Every pass touches every row: the whole picture, then its rows from memory.
  if (rows.picture == nullptr) {
    rows.picture = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(rows.height)));
    if (rows.picture == nullptr) {
      rows.outOfMemory = true;
      png_error(rows.decoder, "out of memory");
    }
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < rows.height; ++y) {
      png_read_row(rows.decoder, rows.picture + rowBytes * static_cast<size_t>(y), nullptr);
    }
  }
  StopPng(rows);
  return true;
}

// A row at or past the failure: black, and given, when the stream was cut
// short; else zeros and false.
bool FailedRow(const PngRows& rows, uint8_t* rgba) {
  std::memset(rgba, 0, RgbaBytes * static_cast<size_t>(rows.width));
  if (!rows.cut) return false;
  for (int32_t x = 0; x < rows.width; ++x) rgba[RgbaBytes * static_cast<size_t>(x) + 3] = Opaque;
  return true;
}

}  // namespace

ZelStatus OpenPngRows(const uint8_t* stream, size_t streamSize, int32_t width, int32_t height, PngRows*& rows,
                      bool& hasAlpha) {
  rows = static_cast<PngRows*>(std::calloc(1, sizeof(PngRows)));
  if (rows == nullptr) return ZelOutOfMemory;
  rows->stream = stream;
  rows->streamSize = stream == nullptr ? 0 : streamSize;
  rows->width = width;
  rows->height = height;
  rows->failedRow = height;
  if (!CreatePng(*rows)) {
    ClosePngRows(rows);
    rows = nullptr;
    return ZelOutOfMemory;
  }
  if (setjmp(png_jmpbuf(rows->decoder)) != 0 || !StartPng(*rows)) {
    const ZelStatus status = rows->outOfMemory ? ZelOutOfMemory : ZelDamagedBitmap;
    ClosePngRows(rows);
    rows = nullptr;
    return status;
  }
  hasAlpha = rows->hasAlpha;
  return ZelOk;
}

bool ReadPngRow(PngRows& rows, int32_t y, uint8_t* rgba) {
  const size_t rowBytes = RgbaBytes * static_cast<size_t>(rows.width);
  if (rows.picture != nullptr) {
    std::memcpy(rgba, rows.picture + rowBytes * static_cast<size_t>(y), rowBytes);
    return true;
  }
  // A row at or past a failure would only fail again, after decoding every
  // row above it once more: a damaged stream would cost time by the square
  // of its rows.
  if (y >= rows.failedRow) return FailedRow(rows, rgba);
  if (y < rows.nextRow || rows.decoder == nullptr) {
    if (!CreatePng(rows)) {
      rows.failedRow = 0;
      std::memset(rgba, 0, rowBytes);
      return false;
    }
    if (setjmp(png_jmpbuf(rows.decoder)) != 0 || !StartPng(rows)) {
      StopPng(rows);
      rows.failedRow = 0;
      std::memset(rgba, 0, rowBytes);
      return false;
    }
  }
  if (setjmp(png_jmpbuf(rows.decoder)) != 0) {
    StopPng(rows);
    rows.failedRow = rows.nextRow;
    return FailedRow(rows, rgba);
  }
  while (rows.nextRow <= y) {
    png_read_row(rows.decoder, rgba, nullptr);
    ++rows.nextRow;
  }
  return true;
}

int32_t PngRowsFound(const PngRows& rows) { return rows.failedRow; }

void ClosePngRows(PngRows* rows) {
  if (rows == nullptr) return;
  StopPng(*rows);
  std::free(rows->picture);
  std::free(rows);
}
