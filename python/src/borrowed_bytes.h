// A bytes-like object's memory, lent to the library for one call, and the
// paths the file functions take.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The object's memory, held by a buffer export for as long as this lives:
// bytes, bytearray (which cannot be resized meanwhile), mmap (which cannot
// be closed). Any other exporter, a NumPy array among them, may let its
// memory go while exported, so its bytes are copied.
class BorrowedBytes {
 public:
  explicit BorrowedBytes(const pybind11::object& object);
  BorrowedBytes(const BorrowedBytes&) = delete;
  BorrowedBytes& operator=(const BorrowedBytes&) = delete;
  ~BorrowedBytes() { PyBuffer_Release(&view_); }
  const uint8_t* data() const { return copy_.empty() ? static_cast<const uint8_t*>(view_.buf) : copy_.data(); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_;
  std::vector<uint8_t> copy_;
};

// A path as the file system takes it: str, bytes or os.PathLike.
std::string FileSystemPath(const pybind11::object& path);
