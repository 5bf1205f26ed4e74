#include "borrowed_bytes.h"

#include <cstring>

namespace py = pybind11;

namespace {

// Exporters whose memory stays put while exported: bytes cannot change,
// bytearray, mmap.mmap and array.array refuse to resize or close. A
// memoryview holds an export of the object it views.
bool HoldsItsMemory(PyObject* object) {
  if (PyMemoryView_Check(object)) {
    PyObject* viewed = PyMemoryView_GET_BUFFER(object)->obj;
    return viewed != nullptr && viewed != object && HoldsItsMemory(viewed);
  }
  const char* type = Py_TYPE(object)->tp_name;
  return PyBytes_Check(object) || PyByteArray_Check(object) || std::strcmp(type, "mmap.mmap") == 0 ||
         std::strcmp(type, "array.array") == 0;
}

}  // namespace

BorrowedBytes::BorrowedBytes(const py::object& object) {
  if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  if (!HoldsItsMemory(object.ptr())) {
    const auto* bytes = static_cast<const uint8_t*>(view_.buf);
    try {
      copy_.assign(bytes, bytes + view_.len);
    } catch (...) {
      PyBuffer_Release(&view_);
      throw;
    }
  }
}

std::string FileSystemPath(const py::object& path) {
  const std::string encoded = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (encoded.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  return encoded;
}
