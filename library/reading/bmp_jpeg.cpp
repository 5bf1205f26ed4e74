#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "reading/bmp_embedded.h"

// The decoder's working memory is capped, so that a small stream that
// claims a large progressive picture is refused rather than served.
constexpr long MaxJpegMemory = 64L << 20;
// Each scan of a progressive picture passes over the whole picture, however
// few bytes it takes: a small stream of thousands of scans would cost
// minutes. Pictures written by encoders have at most a few dozen.
constexpr int MaxJpegScans = 100;

struct JpegRows {
  jpeg_decompress_struct decoder;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;  // counts the scans read
  std::jmp_buf failure;   // where a libjpeg error returns to
  const uint8_t* stream;
  size_t streamSize;
  int32_t width;
  int32_t height;
  int32_t nextRow;        // the row the decoder gives next
  int32_t failedRow;      // the first row the stream failed to give; height while none has
  int32_t cutRow;         // the row being decoded when the stream ran out; height while it has not
  uint8_t* scanline;      // width * 3 bytes of red, green, blue
};

namespace {

[[noreturn]] void Fail(j_common_ptr decoder) {
  std::longjmp(static_cast<JpegRows*>(decoder->client_data)->failure, 1);
}

void Quiet(j_common_ptr) {}

// libjpeg's warnings are not shown; the one that says the stream ran out
// (it then decodes the rest as if the missing data were zeros) marks the
// row it came on.
void NoteWarning(j_common_ptr decoder, int level) {
  if (level >= 0 || decoder->err->msg_code != JWRN_JPEG_EOF) return;
  auto* rows = static_cast<JpegRows*>(decoder->client_data);
  rows->cutRow = std::min(rows->cutRow, rows->nextRow);
}

void LimitScans(j_common_ptr decoder) {
  if (reinterpret_cast<j_decompress_ptr>(decoder)->input_scan_number > MaxJpegScans) Fail(decoder);
}

// From the stream's start to the first row; false when the picture is not width x height.
// Called only under a setjmp of rows.failure.
bool StartJpeg(JpegRows& rows) {
  jpeg_mem_src(&rows.decoder, rows.stream, static_cast<unsigned long>(rows.streamSize));
  jpeg_read_header(&rows.decoder, TRUE);
  if (rows.decoder.image_width != static_cast<JDIMENSION>(rows.width) ||
      rows.decoder.image_height != static_cast<JDIMENSION>(rows.height)) {
    return false;
  }
  rows.decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&rows.decoder);
  rows.nextRow = 0;
  return true;
}

}  // namespace

ZelStatus OpenJpegRows(const uint8_t* stream, size_t streamSize, int32_t width, int32_t height,
                       JpegRows*& rows) {
  rows = static_cast<JpegRows*>(std::calloc(1, sizeof(JpegRows)));
  if (rows == nullptr) return ZelOutOfMemory;
  rows->scanline = static_cast<uint8_t*>(std::malloc(3 * static_cast<size_t>(width)));
  if (rows->scanline == nullptr) {
    std::free(rows);
    rows = nullptr;
    return ZelOutOfMemory;
  }
  rows->stream = stream;
  rows->streamSize = streamSize;
  rows->width = width;
  rows->height = height;
  rows->failedRow = height;
  rows->cutRow = height;
  rows->decoder.err = jpeg_std_error(&rows->errors);
  rows->errors.error_exit = Fail;
  rows->errors.output_message = Quiet;
  rows->errors.emit_message = NoteWarning;
  rows->decoder.client_data = rows;
  if (setjmp(rows->failure) != 0) {
    CloseJpegRows(rows);
    rows = nullptr;
    return ZelDamagedBitmap;
  }
  jpeg_create_decompress(&rows->decoder);
  rows->decoder.mem->max_memory_to_use = MaxJpegMemory;
  rows->progress.progress_monitor = LimitScans;
  rows->decoder.progress = &rows->progress;
  if (stream == nullptr || !StartJpeg(*rows)) {
    CloseJpegRows(rows);
    rows = nullptr;
    return ZelDamagedBitmap;
  }
  return ZelOk;
}

bool ReadJpegRow(JpegRows& rows, int32_t y, uint8_t* rgba) {
  // As a PNG stream's: a row at or past a failure is not decoded again.
  if (y >= rows.failedRow) {
    std::memset(rgba, 0, 4 * static_cast<size_t>(rows.width));
    return false;
  }
  if (setjmp(rows.failure) != 0) {
    std::memset(rgba, 0, 4 * static_cast<size_t>(rows.width));
    // The row being decoded, or 0 when the restart itself failed.
    rows.failedRow = std::min(rows.nextRow, y);
    rows.nextRow = rows.height;
    return false;
  }
  if (y < rows.nextRow) {
    jpeg_abort_decompress(&rows.decoder);
    rows.nextRow = 0;
    if (!StartJpeg(rows)) std::longjmp(rows.failure, 1);
  }
  JSAMPROW scanline = rows.scanline;
  while (rows.nextRow <= y) {
    jpeg_read_scanlines(&rows.decoder, &scanline, 1);
    ++rows.nextRow;
  }
  for (int32_t x = 0; x < rows.width; ++x) {
    std::memcpy(rgba + 4 * static_cast<size_t>(x), rows.scanline + 3 * static_cast<size_t>(x), 3);
    rgba[4 * static_cast<size_t>(x) + 3] = 255;
  }
  return true;
}

int32_t JpegRowsFound(const JpegRows& rows) { return std::min(rows.failedRow, rows.cutRow); }

void CloseJpegRows(JpegRows* rows) {
  if (rows == nullptr) return;
  jpeg_destroy_decompress(&rows->decoder);
  std::free(rows->scanline);
  std::free(rows);
}
