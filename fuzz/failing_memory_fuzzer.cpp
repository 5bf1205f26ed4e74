// Every allocation the library makes may fail: a BMP converted once to learn
// its outcome and how many blocks the library asks for, then again with the
// N-th of them refused (N from the input). The second run ends in
// ZelOutOfMemory with nothing handed out and nothing leaked, or, where the
// refused block was one the library can do without, exactly as the first.
// The library's objects are linked with malloc, calloc and realloc wrapped.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "gif_checks.h"

namespace {

constexpr uint64_t PixelLimit = 65536;  // larger pictures cost the time in encoding
constexpr size_t SettingsBytes = 3;     // which allocation fails (2 bytes), where the BMP comes from

bool counting = false;
uint64_t allocations = 0;
uint64_t failAt = 0;  // 0: none fails

bool Refused() {
  if (!counting) return false;
  return ++allocations == failAt;
}

struct Outcome {
  ZelStatus status;
  std::vector<uint8_t> gif;
};

std::string folder;

// The BMP in memory, or read from a pipe (the reader's own block grows as it comes).
Outcome Convert(const uint8_t* bmp, size_t size, bool fromPipe, uint64_t refuse) {
  Outcome outcome{};
  if (fromPipe) {
    int ends[2];
    Check(pipe(ends) == 0);
    Check(write(ends[1], bmp, size) == static_cast<ssize_t>(size));
    close(ends[1]);
    const std::string gifPath = folder + "/out.gif";
    unlink(gifPath.c_str());
    const std::string bmpPath = "/dev/fd/" + std::to_string(ends[0]);
    allocations = 0;
    failAt = refuse;
    counting = true;
    outcome.status = ZelConvertBmpFile(bmpPath.c_str(), gifPath.c_str(), nullptr);
    counting = false;
    close(ends[0]);
    if (outcome.status == ZelOk) outcome.gif = ReadFile(gifPath);
    if (outcome.status == ZelOutOfMemory) Check(access(gifPath.c_str(), F_OK) != 0);
    return outcome;
  }
  unsigned char* gif = reinterpret_cast<unsigned char*>(1);
  size_t gifSize = 1;
  allocations = 0;
  failAt = refuse;
  counting = true;
  outcome.status = ZelConvertBmp(bmp, size, nullptr, &gif, &gifSize);
  counting = false;
  if (outcome.status == ZelOk) {
    outcome.gif.assign(gif, gif + gifSize);
  } else {
    Check(gif == nullptr && gifSize == 0);
  }
  ZelFreeGif(gif);
  return outcome;
}

}  // namespace

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* block, size_t size);
extern "C" void* __wrap_malloc(size_t size) { return Refused() ? nullptr : __real_malloc(size); }
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  return Refused() ? nullptr : __real_calloc(count, size);
}
extern "C" void* __wrap_realloc(void* block, size_t size) {
  return Refused() ? nullptr : __real_realloc(block, size);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/failing_memory_fuzzer.XXXXXX";
  Check(mkdtemp(name) != nullptr);
  folder = name;
  std::atexit([] { std::filesystem::remove_all(folder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < SettingsBytes) return 0;
  const uint8_t* bmp = data + SettingsBytes;
  const size_t bmpSize = size - SettingsBytes;
  // A pipe holds 64 KiB without a reader.
  const bool fromPipe = (data[2] & 1) != 0 && bmpSize <= 65536;
  if (ClaimsMorePixels(bmp, bmpSize, PixelLimit)) return 0;
  const Outcome whole = Convert(bmp, bmpSize, fromPipe, 0);
  const uint64_t made = allocations;
  if (made == 0) return 0;
  const uint64_t refuse = 1 + (data[0] | data[1] << 8) % made;
  const Outcome refused = Convert(bmp, bmpSize, fromPipe, refuse);
  Check(refused.status == ZelOutOfMemory || (refused.status == whole.status && refused.gif == whole.gif));
  return 0;
}
