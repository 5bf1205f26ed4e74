// ZelConvertBmpFile on any bytes, from the three places a file's bytes come
// from: a regular file (mapped), a pipe (read as it arrives) and the file
// that is also the output (read whole, then replaced). The three give the
// same status and, on success, the same GIF.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "gif_checks.h"

namespace {

constexpr uint64_t PixelLimit = 65536;  // larger pictures cost the time in encoding
constexpr int PipeBytes = 1 << 20;

int mappedFile = -1;
std::string folder;
size_t pipeRoom = 0;

uint32_t ReadUint32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool ClaimsHugeBitmap(const uint8_t* data, size_t size) {
  if (size < 26) return false;
  const bool os2 = ReadUint32(data + 14) == 12;
  const int64_t width = os2 ? data[18] | data[19] << 8 : static_cast<int32_t>(ReadUint32(data + 18));
  const int64_t height = os2 ? data[20] | data[21] << 8 : static_cast<int32_t>(ReadUint32(data + 22));
  const int64_t rows = height < 0 ? -height : height;
  return width > 0 && width * rows > static_cast<int64_t>(PixelLimit);
}

struct Outcome {
  ZelStatus status;
  std::vector<uint8_t> gif;
};

Outcome Convert(const std::string& bmpPath, const std::string& gifPath) {
  unlink(gifPath.c_str());
  const ZelStatus status = ZelConvertBmpFile(bmpPath.c_str(), gifPath.c_str(), nullptr);
  return {status, status == ZelOk ? ReadFile(gifPath) : std::vector<uint8_t>()};
}

Outcome FromPipe(const uint8_t* data, size_t size) {
  int ends[2];
  Check(pipe(ends) == 0);
  fcntl(ends[1], F_SETPIPE_SZ, PipeBytes);
  Check(write(ends[1], data, size) == static_cast<ssize_t>(size));
  close(ends[1]);
  Outcome outcome = Convert("/dev/fd/" + std::to_string(ends[0]), folder + "/from_pipe.gif");
  close(ends[0]);
  return outcome;
}

Outcome FromItself(const uint8_t* data, size_t size) {
  const std::string path = folder + "/itself.gif";
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(file >= 0 && write(file, data, size) == static_cast<ssize_t>(size));
  close(file);
  const ZelStatus status = ZelConvertBmpFile(path.c_str(), path.c_str(), nullptr);
  return {status, status == ZelOk ? ReadFile(path) : std::vector<uint8_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/bmp_file_fuzzer.XXXXXX";
  Check(mkdtemp(name) != nullptr);
  folder = name;
  mappedFile = memfd_create("bitmap", 0);
  // Inputs larger than a pipe holds are not given through one.
  int ends[2];
  Check(pipe(ends) == 0);
  const int room = fcntl(ends[0], F_SETPIPE_SZ, PipeBytes);
  pipeRoom = room > 0 ? static_cast<size_t>(room) : 65536;
  close(ends[0]);
  close(ends[1]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ClaimsHugeBitmap(data, size)) return 0;
  Check(ftruncate(mappedFile, 0) == 0 && pwrite(mappedFile, data, size, 0) == static_cast<ssize_t>(size));
  const Outcome mapped = Convert("/proc/self/fd/" + std::to_string(mappedFile), folder + "/mapped.gif");
  Check(mapped.status != ZelOutOfMemory && mapped.status != ZelCannotOpenBitmap);
  if (size <= pipeRoom) {
    const Outcome piped = FromPipe(data, size);
    Check(piped.status == mapped.status && piped.gif == mapped.gif);
  }
  const Outcome itself = FromItself(data, size);
  Check(itself.status == mapped.status && itself.gif == mapped.gif);
  return 0;
}
