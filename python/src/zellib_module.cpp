// The zellib._zellib module: ZELLIB's conversions for zellib's Python
// functions, which check the arguments first (zellib/_api.py). Each
// function fills a ZelConvertOptions, runs the library without the GIL so
// that threads convert at once, and raises zellib.Error for a refusal.
//
// Memory read without the GIL is held for the call: a buffer export (bytes,
// bytearray, mmap), or a copy made before the GIL is let go. An array's
// pixels are always copied: another thread may resize a NumPy array without
// a reference check, or free the memory an __array_interface__ names.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "animation_binding.h"
#include "bitmap_to_gif.h"
#include "borrowed_bytes.h"
#include "picture_bmp.h"
#include "pixel_array.h"
#include "status_error.h"

namespace py = pybind11;

namespace {

// What ZelConvertBmpEx gave, released with ZelFreeGif.
struct LibraryGif {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  LibraryGif() = default;
  LibraryGif(const LibraryGif&) = delete;
  LibraryGif& operator=(const LibraryGif&) = delete;
  ~LibraryGif() { ZelFreeGif(bytes); }
};

ZelConvertOptions Options(int colors, bool dither, bool interlace, std::optional<int> transparent, int lossy) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.maxColours = colors;
  options.dither = dither;
  options.gif.interlaced = interlace;
  options.gif.transparency = transparent.has_value();
  options.gif.transparentIndex = transparent.value_or(0);
  options.lossy = lossy;
  return options;
}

// The GIF of the BMP file held in bmp, converted without the GIL.
py::bytes GifOfBmp(const uint8_t* bmp, size_t size, const ZelConvertOptions& options) {
  LibraryGif gif;
  ZelStatus status;
  {
    py::gil_scoped_release release;
    status = ZelConvertBmpEx(bmp, size, &options, &gif.bytes, &gif.size, nullptr);
  }
  if (status != ZelOk) RaiseStatus(status);
  return py::bytes(reinterpret_cast<const char*>(gif.bytes), gif.size);
}

py::bytes Convert(const py::object& bmp, int colors, bool dither, bool interlace,
                  std::optional<int> transparent, int lossy) {
  const BorrowedBytes bmpBytes(bmp);
  return GifOfBmp(bmpBytes.data(), bmpBytes.size(), Options(colors, dither, interlace, transparent, lossy));
}

void ConvertFile(const py::object& src, const py::object& dst, int colors, bool dither, bool interlace,
                 std::optional<int> transparent, int lossy) {
  const std::string bmpPath = FileSystemPath(src);
  const std::string gifPath = FileSystemPath(dst);
  const ZelConvertOptions options = Options(colors, dither, interlace, transparent, lossy);
  ZelConvertReport report{};
  report.structSize = sizeof report;
  ZelStatus status;
  {
    py::gil_scoped_release release;
    status = ZelConvertBmpFileEx(bmpPath.c_str(), gifPath.c_str(), &options, &report);
  }
  if (status != ZelOk) RaiseStatus(status, report.systemError, status == ZelCannotOpenBitmap ? src : dst);
}

py::bytes Encode(const py::object& pixels, int colors, bool dither, bool interlace,
                 std::optional<int> transparent, int lossy) {
  const py::array array = PixelArray(pixels);
  const std::vector<uint8_t> bmp = BmpFromPixels(LayoutOf(array));  // the copy, made with the GIL held
  return GifOfBmp(bmp.data(), bmp.size(), Options(colors, dither, interlace, transparent, lossy));
}

}  // namespace

PYBIND11_MODULE(_zellib, module) {
  module.doc() = "ZELLIB's conversions, called by zellib's functions once they have checked the arguments.";
  LoadErrorClasses();
  module.attr("__version__") = ZELLIB_VERSION_STRING;
  module.def("convert", &Convert);
  module.def("convert_file", &ConvertFile);
  module.def("encode", &Encode);
  module.def("library_version", &ZelVersion,
             "The version of the ZELLIB library the module runs with (ZelVersion()).");
  DefineAnimation(module);
}
