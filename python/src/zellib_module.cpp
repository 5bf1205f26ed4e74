// The zellib._zellib module: ZELLIB's conversions for Python. Each function
// fills a ZelConvertOptions, runs the library without the GIL so that
// threads convert at once, and raises zellib.Error for a refusal.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "picture_bmp.h"
#include "rgba_rows.h"
#include "status_error.h"

namespace py = pybind11;

namespace {

constexpr uint32_t MaxGifDimension = 65535;

// What ZelConvertBmpEx gave, released with ZelFreeGif.
struct LibraryGif {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  LibraryGif() = default;
  LibraryGif(const LibraryGif&) = delete;
  LibraryGif& operator=(const LibraryGif&) = delete;
  ~LibraryGif() { ZelFreeGif(bytes); }
};

ZelConvertOptions Options(int colors, bool dither, bool interlace, std::optional<int> transparent) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.maxColours = colors;
  options.dither = dither;
  options.gif.interlaced = interlace;
  options.gif.transparency = transparent.has_value();
  options.gif.transparentIndex = transparent.value_or(0);
  return options;
}

// The GIF that convert(gif) leaves in a LibraryGif, run without the GIL.
template <typename Conversion>
py::bytes GifFrom(Conversion convert) {
  LibraryGif gif;
  ZelStatus status;
  {
    py::gil_scoped_release release;
    status = convert(gif);
  }
  if (status != ZelOk) RaiseStatus(status);
  return py::bytes(reinterpret_cast<const char*>(gif.bytes), gif.size);
}

// A bytes-like object's memory, borrowed for as long as this lives.
class BorrowedBytes {
 public:
  explicit BorrowedBytes(const py::object& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  BorrowedBytes(const BorrowedBytes&) = delete;
  BorrowedBytes& operator=(const BorrowedBytes&) = delete;
  ~BorrowedBytes() { PyBuffer_Release(&view_); }
  const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_;
};

py::bytes Convert(const py::object& bmp, int colors, bool dither, bool interlace,
                  std::optional<int> transparent) {
  const BorrowedBytes bmpBytes(bmp);
  const ZelConvertOptions options = Options(colors, dither, interlace, transparent);
  return GifFrom([&](LibraryGif& gif) {
    return ZelConvertBmpEx(bmpBytes.data(), bmpBytes.size(), &options, &gif.bytes, &gif.size, nullptr);
  });
}

// A path as the file system takes it: str, bytes or os.PathLike.
std::string FileSystemPath(const py::object& path) {
  const std::string encoded = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (encoded.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  return encoded;
}

void ConvertFile(const py::object& src, const py::object& dst, int colors, bool dither, bool interlace,
                 std::optional<int> transparent) {
  const std::string bmpPath = FileSystemPath(src);
  const std::string gifPath = FileSystemPath(dst);
  const ZelConvertOptions options = Options(colors, dither, interlace, transparent);
  ZelStatus status;
  {
    py::gil_scoped_release release;
    status = ZelConvertBmpFileEx(bmpPath.c_str(), gifPath.c_str(), &options, nullptr);
  }
  if (status != ZelOk) RaiseStatus(status);
}

// The array's layout, or TypeError / ValueError for what encode() cannot take.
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
  return PixelLayout{static_cast<const uint8_t*>(array.data()),
                     static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height),
                     static_cast<int>(channels),
                     array.strides(0),
                     array.strides(1),
                     ndim == 3 ? array.strides(2) : 0};
}

// Anything NumPy reads as an array: arrays, the array interface (Pillow images), buffers.
py::array PixelArray(const py::object& pixels) {
  py::array array = py::array::ensure(pixels);
  if (!array) {
    throw py::type_error("pixels must be an array of uint8 (such as a NumPy array), not " +
                         py::type::of(pixels).attr("__name__").cast<std::string>());
  }
  return array;
}

py::bytes Encode(const py::object& pixels, int colors, bool dither, bool interlace,
                 std::optional<int> transparent) {
  const py::array array = PixelArray(pixels);
  const PixelLayout layout = LayoutOf(array);
  const ZelConvertOptions options = Options(colors, dither, interlace, transparent);
  return GifFrom([&](LibraryGif& gif) {
    const std::vector<uint8_t> bmp = BmpFromPixels(layout);
    return ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif.bytes, &gif.size, nullptr);
  });
}

constexpr int64_t MillisecondsPerDelayUnit = 10;  // GIF delays are in hundredths of a second
constexpr int64_t MaxDelayMs = 655350;            // 65535 hundredths

// zellib.Animation: an animated GIF made frame by frame, to a path or to a
// file object. Its calls run without the GIL; the lock keeps one
// animation's calls from overlapping, as the library asks.
class Animation {
 public:
  Animation(const py::object& target, int loop, int colors, bool dither, bool interlace) {
    ZelAnimationOptions options;
    ZelInitAnimationOptions(&options);
    options.plays = loop;
    options.maxColours = colors;
    options.dither = dither;
    options.interlaced = interlace;
    const bool toFile = py::hasattr(target, "write");
    const std::string path = toFile ? std::string() : FileSystemPath(target);
    ZelStatus status;
    {
      py::gil_scoped_release release;
      status = toFile ? ZelStartAnimation(&options, &handle_)
                      : ZelStartAnimationFile(path.c_str(), &options, &handle_);
    }
    if (status != ZelOk) RaiseStatus(status);
    if (toFile) file_ = target;
  }
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;
  ~Animation() { ZelAbandonAnimation(handle_); }

  void Add(const py::object& frame, int64_t delayMs) {
    if (delayMs < 0 || delayMs > MaxDelayMs) throw py::value_error("delay_ms must be 0 to 655350");
    const int delay = static_cast<int>((delayMs + MillisecondsPerDelayUnit / 2) / MillisecondsPerDelayUnit);
    ZelStatus status;
    if (py::isinstance<py::bytes>(frame) || py::isinstance<py::bytearray>(frame) ||
        py::isinstance<py::memoryview>(frame)) {
      const BorrowedBytes bmp(frame);
      py::gil_scoped_release release;
      const std::lock_guard<std::mutex> lock(mutex_);
      status = handle_ ? ZelAddBmpFrame(handle_, bmp.data(), bmp.size(), delay) : ZelInvalidArgument;
    } else {
      const py::array array = PixelArray(frame);
      const PixelLayout layout = LayoutOf(array);
      py::gil_scoped_release release;
      const std::vector<uint8_t> rgba = RgbaRowsFromPixels(layout);
      const std::lock_guard<std::mutex> lock(mutex_);
      status = handle_ ? ZelAddRgbaFrame(handle_, rgba.data(), static_cast<int>(layout.width),
                                         static_cast<int>(layout.height), size_t{layout.width} * 4, delay)
                       : ZelInvalidArgument;
    }
    if (status != ZelOk) RaiseStatus(status);
  }

  // Writes the end of the GIF; the file object gets the whole GIF now.
  void Close() {
    LibraryGif gif;
    ZelStatus status;
    {
      py::gil_scoped_release release;
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!handle_) return;
      status = file_ ? ZelFinishAnimation(handle_, &gif.bytes, &gif.size)
                     : ZelFinishAnimation(handle_, nullptr, nullptr);
      handle_ = nullptr;
    }
    if (status != ZelOk) RaiseStatus(status);
    if (file_) file_.attr("write")(py::bytes(reinterpret_cast<const char*>(gif.bytes), gif.size));
  }

  // Drops the animation: a path is left as it was, a file object unwritten.
  void Abandon() {
    py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(mutex_);
    ZelAbandonAnimation(handle_);
    handle_ = nullptr;
  }

  void Exit(const py::object& type, const py::object&, const py::object&) {
    if (type.is_none()) {
      Close();
    } else {
      Abandon();
    }
  }

 private:
  std::mutex mutex_;
  ZelAnimation* handle_ = nullptr;
  py::object file_;  // the file object written at close; empty for a path
};

constexpr const char* ConvertDoc = R"(The GIF of a BMP file held in memory.

bmp is any bytes-like object (bytes, bytearray, memoryview, mmap, a
contiguous NumPy array of uint8); its memory is read in place, not copied.
Every kind of BMP the library reads is taken: 1 to 64 bits per pixel, bit
fields, run-length and Huffman streams, OS/2 headers.

colors      at most this many colours (2 to 256) for a picture without a
            colour table or with more colours
dither      error diffusion when colours are reduced
interlace   rows in the four-pass interlaced order
transparent a palette index of the file's own colour table to make
            transparent (None: none)

Raises zellib.Error for a file the library refuses, with its status.)";

constexpr const char* ConvertFileDoc = R"(Converts the BMP file at src to the GIF file at dst (str, bytes or
os.PathLike). dst is replaced only once the GIF is complete: after a
failure it is as it was. The options are those of convert().

Raises zellib.FileError (a zellib.Error and an OSError) when src cannot be
read or dst cannot be written, zellib.Error for a file the library refuses
and ZelOutputIsInput when dst is src itself (however named).)";

constexpr const char* EncodeDoc = R"(The GIF of a picture given as an array of uint8: H x W grey levels,
H x W x 3 red, green, blue, or H x W x 4 with alpha (pixels under half
opacity become transparent). Any strides are taken, views and flipped or
non-contiguous arrays included, and anything NumPy turns into an array,
such as a Pillow image of mode L, RGB or RGBA.

A grey picture keeps its 256 levels as the GIF's palette, so that
transparent names a grey level; colour pictures get a palette chosen for
them. The options are those of convert().

Raises TypeError for a dtype other than uint8, ValueError for another
shape or an empty picture, zellib.Error for what the library refuses.)";

constexpr const char* AnimationDoc = R"(An animated GIF made frame by frame:

    with zellib.Animation("out.gif", loop=0) as animation:
        animation.add(frame, delay_ms=40)

target      a path (str, bytes or os.PathLike), replaced only once the GIF
            is complete, or a file object with write(), which gets the
            whole GIF at close
loop        the times the frames are played: 0 forever, or 1 to 65536
            (1 plays them once)
colors      at most this many colours (2 to 256) in a frame's palette
dither      error diffusion when a frame's colours are reduced
interlace   every frame's rows in the four-pass interlaced order

Leaving the with block by an exception abandons the animation: a path is
left as it was and a file object is not written. Raises zellib.Error with
the library's status, zellib.FileError when the path cannot be written.)";

constexpr const char* AddDoc = R"(Adds a frame shown for delay_ms milliseconds (kept in
hundredths of a second, rounded). frame is a BMP file's bytes (bytes,
bytearray or memoryview) or pixels as encode() takes them: H x W grey,
H x W x 3 RGB or H x W x 4 RGBA uint8. Every frame has the first one's size:
another raises zellib.Error ZelFrameSizeMismatch and the animation goes on
without it.)";

constexpr const char* CloseDoc = R"(Finishes the GIF (as leaving the with block does).
Raises zellib.Error ZelNoFrames when no frame was added. Closing again does
nothing.)";

}  // namespace

PYBIND11_MODULE(_zellib, module) {
  module.doc() = "ZELLIB's conversions: BMP files and pixel arrays to GIF.";
  LoadErrorClasses();
  module.attr("__version__") = ZELLIB_VERSION_STRING;
  module.def("convert", &Convert, ConvertDoc, py::arg("bmp"), py::kw_only(), py::arg("colors") = 256,
             py::arg("dither") = true, py::arg("interlace") = false, py::arg("transparent") = py::none());
  module.def("convert_file", &ConvertFile, ConvertFileDoc, py::arg("src"), py::arg("dst"), py::kw_only(),
             py::arg("colors") = 256, py::arg("dither") = true, py::arg("interlace") = false,
             py::arg("transparent") = py::none());
  module.def("encode", &Encode, EncodeDoc, py::arg("pixels"), py::kw_only(), py::arg("colors") = 256,
             py::arg("dither") = true, py::arg("interlace") = false, py::arg("transparent") = py::none());
  py::class_<Animation>(module, "Animation", AnimationDoc)
      .def(py::init<const py::object&, int, int, bool, bool>(), py::arg("target"), py::kw_only(),
           py::arg("loop") = 0, py::arg("colors") = 256, py::arg("dither") = true, py::arg("interlace") = false)
      .def("add", &Animation::Add, AddDoc, py::arg("frame"), py::arg("delay_ms") = 40)
      .def("close", &Animation::Close, CloseDoc)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", &Animation::Exit);
  module.def("library_version", &ZelVersion,
             "The version of the ZELLIB library the module runs with (ZelVersion()).");
}
