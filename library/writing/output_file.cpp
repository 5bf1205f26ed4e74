#include "writing/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace {

constexpr int NameAttempts = 64;
constexpr char TemporarySuffix[] = ".zel-XXXXXXXX.tmp";  // the Xs become hex digits

enum class PathHolds { Nothing, RegularFile, OtherFile };

PathHolds WhatPathHolds(const char* path) {
#ifdef _WIN32
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return PathHolds::Nothing;
  return (status.st_mode & _S_IFMT) == _S_IFREG ? PathHolds::RegularFile : PathHolds::OtherFile;
#else
  struct stat status;
  if (stat(path, &status) != 0) return PathHolds::Nothing;
  return S_ISREG(status.st_mode) ? PathHolds::RegularFile : PathHolds::OtherFile;
#endif
}

// A name no other call is likely to pick: the process, this call's stack,
// the clock and the attempt mixed into 32 bits.
uint32_t NameNumber(const void* callFrame, int attempt) {
#ifdef _WIN32
  const uint64_t process = static_cast<uint64_t>(_getpid());
#else
  const uint64_t process = static_cast<uint64_t>(getpid());
#endif
  uint64_t mixed = process * 0x9E3779B97F4A7C15u ^ reinterpret_cast<uintptr_t>(callFrame) ^
                   static_cast<uint64_t>(std::time(nullptr)) << 20 ^
                   static_cast<uint64_t>(std::clock()) ^ static_cast<uint64_t>(attempt) << 40;
  mixed ^= mixed >> 33;
  mixed *= 0xFF51AFD7ED558CCDu;
  mixed ^= mixed >> 33;
  return static_cast<uint32_t>(mixed);
}

int CreateNewFile(const char* path) {
#ifdef _WIN32
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

std::FILE* OpenDescriptor(int descriptor) {
#ifdef _WIN32
  return _fdopen(descriptor, "wb");
#else
  return fdopen(descriptor, "wb");
#endif
}

void CloseDescriptor(int descriptor) {
#ifdef _WIN32
  _close(descriptor);
#else
  close(descriptor);
#endif
}

// The existing file itself, emptied: never created, and never reached through
// a symbolic link. What is opened must be the regular file just looked at, or
// a link or other file put there in the meantime would be emptied instead.
std::FILE* OpenExistingInPlace(const char* path) {
#ifdef _WIN32
  const int descriptor = _open(path, _O_WRONLY | _O_TRUNC | _O_BINARY);
  if (descriptor < 0) return nullptr;
#else
  struct stat checked, opened;
  if (lstat(path, &checked) != 0 || !S_ISREG(checked.st_mode)) return nullptr;
  // Non-blocking: a FIFO put in its place fails instead of waiting for a reader.
  const int descriptor = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino || ftruncate(descriptor, 0) != 0) {
    close(descriptor);
    return nullptr;
  }
#endif
  std::FILE* file = OpenDescriptor(descriptor);
  if (file == nullptr) CloseDescriptor(descriptor);
  return file;
}

// The complete temporary file's bytes written over an existing file that could not be replaced.
bool CopyInPlace(const char* from, const char* to) {
  std::FILE* source = std::fopen(from, "rb");
  if (source == nullptr) return false;
  std::FILE* target = OpenExistingInPlace(to);
  bool copied = target != nullptr;
  char buffer[1 << 16];
  for (size_t got; copied && (got = std::fread(buffer, 1, sizeof buffer, source)) > 0;) {
    copied = std::fwrite(buffer, 1, got, target) == got;
  }
  copied = copied && !std::ferror(source);
  if (target != nullptr && std::fclose(target) != 0) copied = false;
  std::fclose(source);
  return copied;
}

#ifdef _WIN32
// The path as the full path behind \\?\, which the wide file functions take at
// any length (the C runtime opens such paths; MoveFileExA refuses them).
std::wstring LongPath(const char* path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
  const DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(fullLength, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), fullLength, &full[0], nullptr));
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
#endif

bool ReplaceFile(const char* from, const char* to) {
#ifdef _WIN32
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0 ||
         MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from, to) == 0;
#endif
}

}  // namespace

ZelStatus OpenOutputFile(const char* path, OutputFile& output) {
  output = OutputFile{nullptr, nullptr};
  if (WhatPathHolds(path) == PathHolds::OtherFile) {
    output.file = std::fopen(path, "wb");
    return output.file != nullptr ? ZelOk : ZelCannotOpenOutput;
  }

  const size_t pathLength = std::strlen(path);
  char* temporaryPath = static_cast<char*>(std::malloc(pathLength + sizeof TemporarySuffix));
  if (temporaryPath == nullptr) return ZelOutOfMemory;
  std::memcpy(temporaryPath, path, pathLength);
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::memcpy(temporaryPath + pathLength, TemporarySuffix, sizeof TemporarySuffix);
    const uint32_t number = NameNumber(&output, attempt);
    for (int digit = 0; digit < 8; ++digit) {
      temporaryPath[pathLength + 5 + digit] = "0123456789abcdef"[(number >> (4 * digit)) & 0xF];
    }
    const int descriptor = CreateNewFile(temporaryPath);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    output.file = OpenDescriptor(descriptor);
    if (output.file == nullptr) {
      CloseDescriptor(descriptor);
      std::remove(temporaryPath);
      break;
    }
    output.temporaryPath = temporaryPath;
    return ZelOk;
  }
  std::free(temporaryPath);
  // No new file can be made beside it (a read-only folder): an existing
  // file that lets us write is written in place.
  output.file = OpenExistingInPlace(path);
  return output.file != nullptr ? ZelOk : ZelCannotOpenOutput;
}

int ZELLIB_CALL WriteToFile(void* file, const unsigned char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(file)) != count;
}

ZelStatus CloseOutputFile(OutputFile& output, const char* path, bool complete) {
  const bool closed = std::fclose(output.file) == 0;
  output.file = nullptr;
  ZelStatus status = closed ? ZelOk : ZelWriteFailed;
  if (output.temporaryPath != nullptr) {
    const bool replaced = status == ZelOk && complete && ReplaceFile(output.temporaryPath, path);
    if (!replaced) {
      // A file that cannot be replaced (a sticky folder, another user's
      // file) may still let us write it.
      if (status == ZelOk && complete &&
          !CopyInPlace(output.temporaryPath, path)) {
        status = ZelWriteFailed;
      }
      std::remove(output.temporaryPath);
    }
    std::free(output.temporaryPath);
    output.temporaryPath = nullptr;
  }
  return status;
}
