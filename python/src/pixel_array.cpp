#include "pixel_array.h"

#include <cstdint>
#include <limits>
#include <string>

#include "gif_limits.h"
#include "status_error.h"

namespace py = pybind11;

namespace {

// The lowest and the highest byte of the array's elements, from its first.
struct Span {
  int64_t low = 0;
  int64_t high = 0;
};

// False when a stride times its extent leaves 64 bits (a lying interface).
bool SpanOf(const py::array& array, Span& span) {
  constexpr uint64_t Largest = std::numeric_limits<int64_t>::max() / 2;
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    const int64_t stride = array.strides(axis);
    const uint64_t steps = static_cast<uint64_t>(array.shape(axis) - 1);
    const uint64_t magnitude = stride < 0 ? 0 - static_cast<uint64_t>(stride) : static_cast<uint64_t>(stride);
    if (steps != 0 && magnitude > Largest / steps) return false;
    const int64_t reach = static_cast<int64_t>(magnitude * steps);
    if (stride < 0) {
      span.low -= reach;
    } else {
      span.high += reach;
    }
    if (span.high > static_cast<int64_t>(Largest) || span.low < -static_cast<int64_t>(Largest)) return false;
  }
  return true;
}

// The memory the array lies in, when it is known: the data of the NumPy
// array that owns it, or the buffer of the object NumPy took it from (an
// __array_interface__ whose data is a bytes-like object). An address given
// as a number (ctypes, numpy.lib.stride_tricks) is taken on trust.
bool HolderOf(const py::array& array, uint64_t& start, uint64_t& end) {
  py::array owner = array;
  py::object base = owner.base();
  while (py::isinstance<py::array>(base)) {
    owner = py::reinterpret_borrow<py::array>(base);
    base = owner.base();
  }
  if (owner.owndata()) {
    start = reinterpret_cast<uintptr_t>(owner.data());
    end = start + static_cast<uint64_t>(owner.nbytes());
    return true;
  }
  if (base.is_none() || !PyObject_CheckBuffer(base.ptr())) return false;
  Py_buffer view;
  if (PyObject_GetBuffer(base.ptr(), &view, PyBUF_SIMPLE) != 0) {
    PyErr_Clear();
    return false;
  }
  start = reinterpret_cast<uintptr_t>(view.buf);
  end = start + static_cast<uint64_t>(view.len);
  PyBuffer_Release(&view);
  return true;
}

// ValueError when the array's elements reach outside the memory that holds
// them, as an __array_interface__ can claim.
void CheckWithinHolder(const py::array& array) {
  Span span;
  uint64_t start = 0, end = 0;
  const bool spanned = SpanOf(array, span);
  if (spanned && !HolderOf(array, start, end)) return;
  const uint64_t first = reinterpret_cast<uintptr_t>(array.data());
  const uint64_t below = static_cast<uint64_t>(-span.low);
  const uint64_t above = static_cast<uint64_t>(span.high);
  const bool inside = spanned && first >= start && first - start >= below && first < end && end - first > above;
  if (!inside) {
    throw py::value_error("pixels reach outside the memory that holds them (is the array interface wrong?)");
  }
}

}  // namespace

py::array PixelArray(const py::object& pixels) {
  py::array array = py::array::ensure(pixels);
  if (!array) {
    throw py::type_error("pixels must be an array of uint8 (such as a NumPy array), not " +
                         py::type::of(pixels).attr("__name__").cast<std::string>());
  }
  return array;
}

PixelLayout LayoutOf(const py::array& array) {
  const py::dtype dtype = array.dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 1) {
    throw py::type_error("pixels must be of dtype uint8, not " + dtype.attr("name").cast<std::string>());
  }
  const py::ssize_t ndim = array.ndim();
  const py::ssize_t channels = ndim == 3 ? array.shape(2) : 1;
  if (!(ndim == 2 || (ndim == 3 && (channels == 3 || channels == 4)))) {
    throw py::value_error("pixels must be H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA), not of shape " +
                          py::str(array.attr("shape")).cast<std::string>());
  }
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  if (height == 0 || width == 0) throw py::value_error("pixels hold no picture: a dimension is 0");
  if (height > py::ssize_t{MaxGifDimension} || width > py::ssize_t{MaxGifDimension}) {
    RaiseStatus(ZelTooLargeForGif);
  }
  CheckWithinHolder(array);
  return PixelLayout{static_cast<const uint8_t*>(array.data()),
                     static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height),
                     static_cast<int>(channels),
                     array.strides(0),
                     array.strides(1),
                     ndim == 3 ? array.strides(2) : 0};
}
