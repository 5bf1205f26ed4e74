/*
 * Runs a producer and a consumer over a ring of RingRows rows. MakeRows, on the second thread,
 * reads each row through the source into the buffer after the ring, then copies it into slot y %
 * RingRows and advances made_. ReadRow, on the writer's thread, publishes asked_ and waits until
 * made_ passes y. One mutex and one condition variable guard made_, asked_, failure_ and
 * stopping_. The destructor sets stopping_ and joins the thread before freeing the ring.
 */
#include "api/rows_read_ahead.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "memory/allocation.h"

RowsReadAhead::~RowsReadAhead() {
#if defined(ZELLIB_READS_AHEAD)
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock so the waiting thread sees it when it is woken.
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  std::free(ring_);
#endif
}

GifRows RowsReadAhead::Start(const GifRows& source) {
#if defined(ZELLIB_READS_AHEAD)
  // At most 65535 x 65535: the product fits 32 bits.
  const uint32_t pixels = static_cast<uint32_t>(source.width) * static_cast<uint32_t>(source.height);
  // Small pictures and packed sources are returned unwrapped. For example, 200 by 300 is 60000
  // pixels, below 65536.
  if (pixels < MinimumPixels || source.readPacked != nullptr) return source;
  // The ring, then the buffer the source's row function is lent.
  ring_ = static_cast<uint8_t*>(NewBytes(size_t{RingRows} * static_cast<size_t>(source.width) + RowBufferSize));
  if (ring_ == nullptr) return source;
  source_ = source;
  try {
    thread_ = std::thread([this] { MakeRows(); });
  } catch (const std::system_error&) {
    // The ring stays allocated and the destructor frees it. The thread object is not joinable, so
    // there is nothing to join.
    return source;  // no thread: the writer asks the source itself
  }
  GifRows rows = source;
  rows.read = ReadRow;
  rows.context = this;
  return rows;
#else
  return source;
#endif
}

#if defined(ZELLIB_READS_AHEAD)
void RowsReadAhead::MakeRows() {
  const size_t width = static_cast<size_t>(source_.width);
  uint8_t* buffer = ring_ + size_t{RingRows} * width;
  for (int y = 0; y < source_.height; ++y) {
    {
      // Row y takes the slot of row y - RingRows, which the writer must have passed.
      std::unique_lock<std::mutex> lock(mutex_);
      // For example, with asked_ at 10, rows up to 41 may be made. Row 42 waits, because its slot,
      // 42 % 32 = 10, is the one the writer is holding.
      changed_.wait(lock, [&] { return stopping_ || y < asked_ + RingRows; });
      if (stopping_) return;
    }
    const uint8_t* row = nullptr;
    const ZelStatus status = source_.read(source_.context, y, buffer, &row);
    // The copy runs outside the lock: the writer cannot read this slot until made_ passes y.
    if (status == ZelOk) std::memcpy(ring_ + static_cast<size_t>(y % RingRows) * width, row, width);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (status == ZelOk) {
        made_ = y + 1;
      } else {
        // made_ stays at y, so ReadRow returns this status for row y. Rows made before it are
        // still served.
        failure_ = status;
      }
    }
    changed_.notify_all();
    if (status != ZelOk) return;
  }
}

ZelStatus RowsReadAhead::ReadRow(void* context, int y, uint8_t*, const uint8_t** row) {
  auto& ahead = *static_cast<RowsReadAhead*>(context);
  std::unique_lock<std::mutex> lock(ahead.mutex_);
  // Marks the rows above y as taken, freeing their slots. The notify wakes the producer if it is
  // waiting for room.
  ahead.asked_ = y;
  ahead.changed_.notify_all();
  ahead.changed_.wait(lock, [&] { return ahead.made_ > y || ahead.failure_ != ZelOk; });
  // Reached only when failure_ is set and row y was not made.
  if (ahead.made_ <= y) return ahead.failure_;
  *row = ahead.ring_ + static_cast<size_t>(y % RingRows) * static_cast<size_t>(ahead.source_.width);
  return ZelOk;
}
#endif
