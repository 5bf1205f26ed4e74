// A picture's rows made on a second thread while the calling thread encodes
// the ones before them: the reader and the colour stage's mapping run ahead
// of the LZW encoder by up to RingRows rows. The rows, and so the bytes, are
// the same as when the writer asks for them itself; only the time differs.
// Rows must be asked top to bottom (not interlaced).
#pragma once

#include <cstdint>

#include "bitmap_to_gif.h"
#include "writing/gif_picture.h"

#if !defined(__wasi__)  // the WebAssembly module has no threads
#define ZELLIB_READS_AHEAD 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class RowsReadAhead {
 public:
  // Rows the second thread may have made and the writer not yet taken.
  static constexpr int RingRows = 32;
  // Pictures smaller than this are not worth a thread.
  static constexpr uint32_t MinimumPixels = 1u << 16;

  RowsReadAhead() = default;
  RowsReadAhead(const RowsReadAhead&) = delete;
  RowsReadAhead& operator=(const RowsReadAhead&) = delete;
  ~RowsReadAhead();  // stops the thread, which makes no row after it

  // The rows to give the writer: source's rows made ahead on a second
  // thread, or source itself when the picture is small, the build has no
  // threads, or the ring's memory or the thread cannot be had. source's
  // functions and context must stay in place while the rows are read.
  GifRows Start(const GifRows& source);

 private:
#if defined(ZELLIB_READS_AHEAD)
  static ZelStatus ReadRow(void* context, int y, uint8_t* buffer, const uint8_t** row);
  void MakeRows();

  GifRows source_{};
  uint8_t* ring_ = nullptr;      // RingRows rows of source_.width bytes, then the source's row buffer
  std::mutex mutex_;             // guards what follows
  std::condition_variable changed_;
  int made_ = 0;                 // rows in the ring, from the top
  int asked_ = -1;               // the row the writer holds; the rows above it are free
  ZelStatus failure_ = ZelOk;    // why row made_ could not be made
  bool stopping_ = false;        // the writer wants no more rows
  std::thread thread_;
#endif
};
