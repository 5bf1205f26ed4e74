/*
 * Turns a library status into a Python exception. Statuses caused by the system go through
 * zellib._errors.file_error with the errno and the file name; the rest build zellib._errors.Error
 * from the status number, name and text. LoadErrorClasses must run before RaiseStatus, since it
 * fills the two pointers that RaiseStatus calls.
 */
#include "status_error.h"

#include <string>

namespace py = pybind11;

namespace {

// Kept for the life of the process, as the module is.
PyObject* errorClass = nullptr;
PyObject* fileErrorFactory = nullptr;

// The status's name as bitmap_to_gif.h spells it.
std::string StatusName(ZelStatus status) {
  switch (status) {
    case ZelOk: return "ZelOk";
    case ZelUnsupportedBitmap: return "ZelUnsupportedBitmap";
    case ZelCannotOpenOutput: return "ZelCannotOpenOutput";
    case ZelWriteFailed: return "ZelWriteFailed";
    case ZelOutOfMemory: return "ZelOutOfMemory";
    case ZelBadTransparentIndex: return "ZelBadTransparentIndex";
    case ZelTruncatedBitmap: return "ZelTruncatedBitmap";
    case ZelNotABitmap: return "ZelNotABitmap";
    case ZelDamagedBitmap: return "ZelDamagedBitmap";
    case ZelCompressedBitmap: return "ZelCompressedBitmap";
    case ZelUnsupportedDepth: return "ZelUnsupportedDepth";
    case ZelTooLargeForGif: return "ZelTooLargeForGif";
    case ZelCannotOpenBitmap: return "ZelCannotOpenBitmap";
    case ZelEmbeddedImageUnsupported: return "ZelEmbeddedImageUnsupported";
    case ZelBadOptions: return "ZelBadOptions";
    case ZelIndexWithoutPalette: return "ZelIndexWithoutPalette";
    case ZelInvalidArgument: return "ZelInvalidArgument";
    case ZelCancelled: return "ZelCancelled";
    case ZelFrameSizeMismatch: return "ZelFrameSizeMismatch";
    case ZelNoFrames: return "ZelNoFrames";
    case ZelFrameTooLarge: return "ZelFrameTooLarge";
    case ZelOutputIsInput: return "ZelOutputIsInput";
  }
  // A value outside the listed cases, such as 42, becomes "ZelStatus42".
  return "ZelStatus" + std::to_string(static_cast<int>(status));
}

// The three statuses for which the errno and file name are passed on to file_error.
bool CausedBySystem(ZelStatus status) {
  return status == ZelCannotOpenBitmap || status == ZelCannotOpenOutput || status == ZelWriteFailed;
}

}  // namespace

void LoadErrorClasses() {
  const py::module_ errors = py::module_::import("zellib._errors");
  // release() keeps a reference, so the pointers stay valid without holding the module object.
  errorClass = py::object(errors.attr("Error")).release().ptr();
  fileErrorFactory = py::object(errors.attr("file_error")).release().ptr();
}

void RaiseStatus(ZelStatus status, int systemError, const py::object& filename) {
  const py::object error =
      CausedBySystem(status)
          ? py::handle(fileErrorFactory)(static_cast<int>(status), StatusName(status), ZelStatusText(status),
                                         systemError, filename)
          : py::handle(errorClass)(static_cast<int>(status), StatusName(status), ZelStatusText(status));
  // The type is taken from the object itself, so whatever class file_error returns is raised as
  // that class; error_already_set then carries it back through pybind11.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}
