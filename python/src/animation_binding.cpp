#include "animation_binding.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "borrowed_bytes.h"
#include "frame_delay.h"
#include "pixel_array.h"
#include "rgba_rows.h"
#include "status_error.h"

namespace py = pybind11;

namespace {

constexpr size_t RgbaBytes = 4;

// What ZelFinishAnimation gave, released with ZelFreeGif.
struct FinishedGif {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  FinishedGif() = default;
  FinishedGif(const FinishedGif&) = delete;
  FinishedGif& operator=(const FinishedGif&) = delete;
  ~FinishedGif() { ZelFreeGif(bytes); }
};

// An animated GIF made frame by frame, to a path or to a file object. Its
// calls run without the GIL; the lock keeps one animation's calls from
// overlapping, as the library asks. The frames' delays are kept in
// hundredths with the rounding carried (frame_delay.h).
class Animation {
 public:
  Animation(const py::object& target, int loop, int colors, bool dither, bool interlace, int lossy) {
    ZelAnimationOptions options;
    ZelInitAnimationOptions(&options);
    options.plays = loop;
    options.maxColours = colors;
    options.dither = dither;
    options.interlaced = interlace;
    options.lossy = lossy;
    const bool toFile = py::hasattr(target, "write");
    const std::string path = toFile ? std::string() : FileSystemPath(target);
    ZelStatus status;
    int systemError;
    {
      py::gil_scoped_release release;
      errno = 0;
      status = toFile ? ZelStartAnimation(&options, &handle_)
                      : ZelStartAnimationFile(path.c_str(), &options, &handle_);
      systemError = errno;
    }
    if (!toFile) path_ = target;
    if (status != ZelOk) RaiseStatus(status, systemError, path_);
    if (toFile) file_ = target;
  }
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;
  ~Animation() { ZelAbandonAnimation(handle_); }

  // The frame's delay in hundredths, shown from the end of the frames so
  // far for delayMs (0 to MaxFrameDelayMs, checked by the caller).
  int Hundredths(int64_t delayMs) const { return FrameHundredths(elapsedMs_, delayMs); }

  // Adds the frame for delayMs; ValueError once the animation is closed.
  void Add(const py::object& frame, int64_t delayMs) {
    // The frame's bytes or pixels, held or copied with the GIL held (see zellib_module.cpp).
    std::optional<BorrowedBytes> bmp;
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
    if (py::isinstance<py::bytes>(frame) || py::isinstance<py::bytearray>(frame) ||
        py::isinstance<py::memoryview>(frame)) {
      bmp.emplace(frame);
    } else {
      const PixelLayout layout = LayoutOf(PixelArray(frame));
      rgba = RgbaRowsFromPixels(layout);
      width = layout.width;
      height = layout.height;
    }
    ZelStatus status = ZelOk;
    bool closed;
    int systemError = 0;
    {
      py::gil_scoped_release release;
      const std::lock_guard<std::mutex> lock(mutex_);
      closed = handle_ == nullptr;
      if (!closed) {
        const int delay = FrameHundredths(elapsedMs_, delayMs);
        errno = 0;
        status = bmp ? ZelAddBmpFrame(handle_, bmp->data(), bmp->size(), delay)
                     : ZelAddRgbaFrame(handle_, rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                       size_t{width} * RgbaBytes, delay);
        systemError = errno;
        if (status == ZelOk) elapsedMs_ += delayMs;
      }
    }
    if (closed) throw py::value_error("the animation is closed");
    if (status != ZelOk) RaiseStatus(status, systemError, path_);
  }

  // Writes the end of the GIF; the file object gets the whole GIF now.
  void Close() {
    FinishedGif gif;
    ZelStatus status;
    int systemError;
    {
      py::gil_scoped_release release;
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!handle_) return;
      errno = 0;
      status = file_ ? ZelFinishAnimation(handle_, &gif.bytes, &gif.size)
                     : ZelFinishAnimation(handle_, nullptr, nullptr);
      systemError = errno;
      handle_ = nullptr;
    }
    if (status != ZelOk) RaiseStatus(status, systemError, path_);
    if (file_) file_.attr("write")(py::bytes(reinterpret_cast<const char*>(gif.bytes), gif.size));
  }

  // Drops the animation: a path is left as it was, a file object unwritten.
  void Abandon() {
    py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(mutex_);
    ZelAbandonAnimation(handle_);
    handle_ = nullptr;
  }

  bool Closed() {
    py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(mutex_);
    return handle_ == nullptr;
  }

 private:
  std::mutex mutex_;
  ZelAnimation* handle_ = nullptr;
  int64_t elapsedMs_ = 0;            // the delays of the frames added so far
  py::object file_;                  // the file object written at close; empty for a path
  py::object path_ = py::none();     // the path as given, for a FileError; None for a file object
};

}  // namespace

void DefineAnimation(py::module_& module) {
  py::class_<Animation>(module, "Animation")
      .def(py::init<const py::object&, int, int, bool, bool, int>())
      .def("hundredths", &Animation::Hundredths)
      .def("add", &Animation::Add)
      .def("close", &Animation::Close)
      .def("abandon", &Animation::Abandon)
      .def_property_readonly("closed", &Animation::Closed);
}
