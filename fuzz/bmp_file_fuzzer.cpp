// A BMP file's bytes from the two places they come from: a regular file
// (mapped) and a pipe (read as they arrive). The two readings hold the same
// bytes, never more than the input, and one of them, in turn, is converted
// through ZelConvertBmpFile; a file named as its own output is refused,
// whatever it holds.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "gif_checks.h"
#include "reading/input_file.h"

namespace {

constexpr uint64_t PixelLimit = 65536;  // larger pictures cost the time in encoding
constexpr int PipeBytes = 1 << 20;

int mappedFile = -1;
std::string mappedPath;
std::string folder;
size_t pipeRoom = 0;

// A pipe holding the bytes, its writing end closed; the reading end's path.
int FilledPipe(const uint8_t* data, size_t size) {
  int ends[2];
  Check(pipe(ends) == 0);
  fcntl(ends[1], F_SETPIPE_SZ, PipeBytes);
  Check(write(ends[1], data, size) == static_cast<ssize_t>(size));
  close(ends[1]);
  return ends[0];
}

std::string FdPath(int descriptor) { return "/dev/fd/" + std::to_string(descriptor); }

void CheckSameBytes(const InputFile& input, const InputFile& expected) {
  Check(input.size == expected.size);
  Check(input.size == 0 || std::memcmp(input.bytes, expected.bytes, input.size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/bmp_file_fuzzer.XXXXXX";
  Check(mkdtemp(name) != nullptr);
  folder = name;
  std::atexit([] { std::filesystem::remove_all(folder); });
  mappedFile = memfd_create("bitmap", 0);
  mappedPath = FdPath(mappedFile);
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
  Check(ftruncate(mappedFile, 0) == 0 && pwrite(mappedFile, data, size, 0) == static_cast<ssize_t>(size));
  const std::string itself = folder + "/itself.gif";
  WriteBytes(itself, data, size);
  const std::string gifPath = folder + "/out.gif";

  InputFile mapped, fromItself;
  Check(OpenInputFile(mappedPath.c_str(), gifPath.c_str(), mapped) == ZelOk);
  Check(mapped.size <= size);
  Check(OpenInputFile(itself.c_str(), itself.c_str(), fromItself) == ZelOutputIsInput);
  if (size <= pipeRoom) {
    const int pipeEnd = FilledPipe(data, size);
    InputFile piped;
    Check(OpenInputFile(FdPath(pipeEnd).c_str(), gifPath.c_str(), piped) == ZelOk);
    close(pipeEnd);
    CheckSameBytes(piped, mapped);
    CloseInputFile(piped);
  }
  CloseInputFile(mapped);

  if (ClaimsMorePixels(data, size, PixelLimit)) return 0;
  // The whole conversion from one of the three, by the input's size. Few
  // colours: choosing 256 for a picture of more costs this target 2.5 times
  // the time, and the library target covers it.
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.maxColours = 16;
  ZelStatus status;
  switch (size % 3) {
    case 0: status = ZelConvertBmpFileEx(mappedPath.c_str(), gifPath.c_str(), &options, nullptr); break;
    case 1:
      // Refused before a byte is read or written, whatever the file holds.
      Check(ZelConvertBmpFileEx(itself.c_str(), itself.c_str(), &options, nullptr) == ZelOutputIsInput);
      status = ZelConvertBmpFileEx(mappedPath.c_str(), gifPath.c_str(), &options, nullptr);
      break;
    default: {
      if (size > pipeRoom) return 0;
      const int pipeEnd = FilledPipe(data, size);
      status = ZelConvertBmpFileEx(FdPath(pipeEnd).c_str(), gifPath.c_str(), &options, nullptr);
      close(pipeEnd);
    }
  }
  Check(status != ZelOutOfMemory && status != ZelCannotOpenBitmap);
  return 0;
}
