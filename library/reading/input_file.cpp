#include "reading/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reading/bmp_reader.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Handle = HANDLE;

// Up to count bytes into got, fewer only at the end of the file; false on a
// read error, which would otherwise pass for the file's end.
bool ReadUpTo(Handle file, uint8_t* into, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    DWORD chunk = 0;
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(count - got, 1u << 30));
    if (!ReadFile(file, into + got, asked, &chunk, nullptr)) {
      // A pipe whose writer has closed it ends this way.
      const DWORD error = GetLastError();
      return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
    }
    if (chunk == 0) break;
    got += chunk;
  }
  return true;
}
#else
using Handle = int;

bool ReadUpTo(Handle file, uint8_t* into, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t chunk = read(file, into + got, std::min<size_t>(count - got, size_t{1} << 30));
    if (chunk < 0 && errno == EINTR) continue;
    if (chunk < 0) return false;
    if (chunk == 0) break;
    got += static_cast<size_t>(chunk);
  }
  return true;
}
#endif

// How many of the file's first bytes a conversion can read, from its headers;
// a file the reader refuses needs no more than them.
size_t BytesToTake(const uint8_t* headers, size_t headerBytes, uint64_t fileSize) {
  ZelBmpInfo info;
  const uint64_t used = ReadBmpInfo(headers, headerBytes, info) == ZelOk ? info.bytesUsed : headerBytes;
  return static_cast<size_t>(std::min(used, fileSize));
}

// A regular file of fileSize bytes: how many of them to map, from its
// headers; false when they cannot be read.
bool BytesToMap(Handle file, uint64_t fileSize, size_t& size) {
  uint8_t headers[BmpHeadersSize];
  size_t headerBytes = 0;
  if (!ReadUpTo(file, headers, sizeof headers, headerBytes)) return false;
  size = BytesToTake(headers, headerBytes, fileSize);
  return true;
}

// A pipe or a device: the bytes the headers promise, or all of them when
// only reading a stream (run-length, JPEG, ...) tells where it ends. The
// block grows as bytes arrive, so memory follows what the stream holds, not
// what its headers claim.
ZelStatus ReadStream(Handle file, InputFile& input) {
  constexpr size_t FirstBlockSize = size_t{1} << 16;
  uint8_t headers[BmpHeadersSize];
  size_t headerBytes = 0;
  if (!ReadUpTo(file, headers, sizeof headers, headerBytes)) return ZelCannotOpenBitmap;
  // The headers may promise fewer bytes than were read to find that out.
  const size_t limit = BytesToTake(headers, headerBytes, UINT64_MAX);
  if (limit == 0) return ZelOk;
  size_t capacity = std::min(limit, FirstBlockSize);
  auto* bytes = static_cast<uint8_t*>(std::malloc(capacity));
  if (bytes == nullptr) return ZelOutOfMemory;
  size_t size = std::min(headerBytes, limit);
  std::memcpy(bytes, headers, size);
  while (size < limit) {
    if (size == capacity) {
      // Full, and the stream may go on: twice the room, no more than the limit.
      const size_t larger = capacity <= limit / 2 ? capacity * 2 : limit;
      auto* grown = static_cast<uint8_t*>(std::realloc(bytes, larger));
      if (grown == nullptr) {
        std::free(bytes);
        return ZelOutOfMemory;
      }
      bytes = grown;
      capacity = larger;
    }
    size_t got = 0;
    if (!ReadUpTo(file, bytes + size, capacity - size, got)) {
      std::free(bytes);
      return ZelCannotOpenBitmap;
    }
    size += got;
    if (size < capacity) break;  // the stream ended
  }
  input.bytes = bytes;
  input.size = size;
  return ZelOk;
}

}  // namespace

#ifdef _WIN32

// The GIF would replace the file it is made from.
bool IsSameFile(HANDLE input, const char* outputPath) {
  const int descriptor = _open(outputPath, _O_RDONLY | _O_BINARY);
  if (descriptor < 0) return false;
  BY_HANDLE_FILE_INFORMATION in, out;
  const bool same = GetFileInformationByHandle(input, &in) &&
                    GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &out) &&
                    in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
                    in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
  _close(descriptor);
  return same;
}

ZelStatus OpenInputFile(const char* path, const char* outputPath, InputFile& input) {
  input = InputFile{nullptr, 0, false, nullptr};
  // Opened by the C runtime, which takes every path that fopen takes.
  const int descriptor = _open(path, _O_RDONLY | _O_BINARY);
  if (descriptor < 0) return ZelCannotOpenBitmap;
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  ZelStatus status = ZelOk;
  LARGE_INTEGER fileSize;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &fileSize)) {
    status = ReadStream(file, input);
  } else if (IsSameFile(file, outputPath)) {
    status = ZelOutputIsInput;
  } else {
    size_t size = 0;
    if (!BytesToMap(file, static_cast<uint64_t>(fileSize.QuadPart), size)) {
      status = ZelCannotOpenBitmap;
    } else if (size > 0) {
      const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
      const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size) : nullptr;
      if (view == nullptr) {
        if (mapping != nullptr) CloseHandle(mapping);
        status = ZelOutOfMemory;
      } else {
        input = InputFile{static_cast<const uint8_t*>(view), size, true, mapping};
      }
    }
  }
  _close(descriptor);
  return status;
}

void CloseInputFile(InputFile& input) {
  if (input.mapped) {
    UnmapViewOfFile(input.bytes);
    CloseHandle(static_cast<HANDLE>(input.mapping));
  } else {
    std::free(const_cast<uint8_t*>(input.bytes));
  }
  input = InputFile{nullptr, 0, false, nullptr};
}

#else

// The GIF would replace the file it is made from.
bool IsSameFile(const struct stat& input, const char* outputPath) {
  struct stat output;
  return stat(outputPath, &output) == 0 && output.st_dev == input.st_dev && output.st_ino == input.st_ino;
}

ZelStatus OpenInputFile(const char* path, const char* outputPath, InputFile& input) {
  input = InputFile{nullptr, 0, false, nullptr};
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return ZelCannotOpenBitmap;
  ZelStatus status = ZelOk;
  struct stat fileStatus;
  if (fstat(file, &fileStatus) != 0 || !S_ISREG(fileStatus.st_mode)) {
    status = ReadStream(file, input);
  } else if (IsSameFile(fileStatus, outputPath)) {
    status = ZelOutputIsInput;
  } else {
    size_t size = 0;
    if (!BytesToMap(file, static_cast<uint64_t>(fileStatus.st_size), size)) {
      status = ZelCannotOpenBitmap;
    } else if (size > 0) {
      // Populated at once: one call instead of a page fault per page.
      void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
      if (view == MAP_FAILED) {
        status = ZelOutOfMemory;
      } else {
        input = InputFile{static_cast<const uint8_t*>(view), size, true, nullptr};
      }
    }
  }
  close(file);
  return status;
}

void CloseInputFile(InputFile& input) {
  if (input.mapped) {
    munmap(const_cast<uint8_t*>(input.bytes), input.size);
  } else {
    std::free(const_cast<uint8_t*>(input.bytes));
  }
  input = InputFile{nullptr, 0, false, nullptr};
}

#endif
