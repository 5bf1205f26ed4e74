#include "writing/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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

#include "writing/output_in_place.h"
#include "writing/output_path.h"

namespace {

constexpr int NameAttempts = 64;
constexpr char TemporarySuffix[] = ".zel-XXXXXXXX.tmp";  // the Xs become hex digits
constexpr size_t NameDigitsAt = 5;                       // past ".zel-"
constexpr size_t LargestWrite = size_t{1} << 30;

#ifdef _WIN32
using FileStatus = struct _stat64;

bool StatusOf(const char* path, FileStatus& status) { return _stat64(path, &status) == 0; }
bool IsRegular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
#else
using FileStatus = struct stat;

// Not through a link: the path was resolved already, and a link put there
// since is not followed.
bool StatusOf(const char* path, FileStatus& status) { return lstat(path, &status) == 0; }
bool IsRegular(const FileStatus& status) { return S_ISREG(status.st_mode); }
#endif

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

#ifdef _WIN32
// A new file: created with the folder's permissions.
int CreateNewFile(const char* path, bool /*replacing*/) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
// A device, as it is.
int OpenDirectly(const char* path) { return _open(path, _O_WRONLY | _O_BINARY); }
int OpenToRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int CloseDescriptor(int descriptor) { return _close(descriptor); }
int FlushToDisk(int descriptor) { return _commit(descriptor); }
int WriteSome(int descriptor, const unsigned char* bytes, size_t count) {
  return _write(descriptor, bytes, static_cast<unsigned>(std::min(count, LargestWrite)));
}
// Windows gives a replacing file its folder's permissions; nothing to keep.
int KeepOwnerAndMode(int /*descriptor*/, const FileStatus& /*old*/) { return 0; }
void SyncFolder(const char* /*path*/) {}
#else
// A new file: 0666 less the umask, as the shell would create it. One that
// is to replace a file is the caller's alone until it has that file's
// permissions: no one may open it meanwhile to read a GIF meant for fewer.
int CreateNewFile(const char* path, bool replacing) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? S_IRUSR | S_IWUSR : 0666);
}
int OpenDirectly(const char* path) { return open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC); }
int OpenToRead(const char* path) { return open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }
int CloseDescriptor(int descriptor) { return close(descriptor); }
int FlushToDisk(int descriptor) { return fsync(descriptor); }
ssize_t WriteSome(int descriptor, const unsigned char* bytes, size_t count) {
  return write(descriptor, bytes, std::min(count, LargestWrite));
}

// The file replacing an old one gets its permission bits, and its owner and
// group where the system lets us: any user may give a file of theirs to a
// group they belong to, only a privileged one to another user.
int KeepOwnerAndMode(int descriptor, const FileStatus& old) {
  constexpr mode_t PermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
  if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    const int groupOnly = fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    static_cast<void>(groupOnly);  // refused too: the file stays the caller's
  }
  return fchmod(descriptor, old.st_mode & PermissionBits) == 0 ? 0 : errno;
}

// The rename itself reaches the disk. Some file systems refuse to flush a
// folder; the rename has been made either way.
void SyncFolder(const char* path) {
  char* folder = FolderOf(path);
  if (folder == nullptr) return;
  const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::free(folder);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}
#endif

// 0, or the system's error number.
int WriteAll(int descriptor, const unsigned char* bytes, size_t count) {
  for (size_t done = 0; done < count;) {
    const auto written = WriteSome(descriptor, bytes + done, count - done);
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<size_t>(written);
  }
  return 0;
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

// A complete GIF in the file from that could not replace the file to (a
// sticky folder, another user's file) copied over it in place.
int CopyInPlace(const char* from, const char* to) {
  const int file = OpenInPlace(to);
  if (file < 0) return errno;
  const int source = OpenToRead(from);
  const int error = source >= 0 ? CopyOverInPlace(file, source) : errno;
  if (source >= 0) CloseDescriptor(source);
  CloseDescriptor(file);
  return error;
}

// ZelOk with output.descriptor open, else ZelCannotOpenOutput and the reason.
ZelStatus Opened(OutputFile& output) {
  if (output.descriptor >= 0) return ZelOk;
  output.error = errno;
  return ZelCannotOpenOutput;
}

// A new file beside output.path under a name of its own, with the permissions
// and owner of the file it replaces when there is one.
ZelStatus CreateBeside(OutputFile& output, const FileStatus* old) {
  const size_t pathLength = std::strlen(output.path);
  char* temporaryPath = static_cast<char*>(std::malloc(pathLength + sizeof TemporarySuffix));
  if (temporaryPath == nullptr) return ZelOutOfMemory;
  std::memcpy(temporaryPath, output.path, pathLength);
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::memcpy(temporaryPath + pathLength, TemporarySuffix, sizeof TemporarySuffix);
    const uint32_t number = NameNumber(&output, attempt);
    for (size_t digit = 0; digit < 8; ++digit) {
      temporaryPath[pathLength + NameDigitsAt + digit] = "0123456789abcdef"[(number >> (4 * digit)) & 0xF];
    }
    output.descriptor = CreateNewFile(temporaryPath, old != nullptr);
    if (output.descriptor < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const int error = old != nullptr ? KeepOwnerAndMode(output.descriptor, *old) : 0;
    if (error == 0) {
      output.temporaryPath = temporaryPath;
      return ZelOk;
    }
    CloseDescriptor(output.descriptor);
    output.descriptor = -1;
    std::remove(temporaryPath);
    errno = error;
    break;
  }
  output.error = errno;
  std::free(temporaryPath);
  return ZelCannotOpenOutput;
}

ZelStatus OpenResolved(OutputFile& output, bool holdAllowed) {
  FileStatus existing;
  const bool exists = StatusOf(output.path, existing);
  if (exists && !IsRegular(existing)) {
    output.descriptor = OpenDirectly(output.path);  // a device or a FIFO
    return Opened(output);
  }
  const ZelStatus status = CreateBeside(output, exists ? &existing : nullptr);
  if (status != ZelCannotOpenOutput || !exists || !holdAllowed) return status;
  // No new file can be made beside it (a read-only folder): the old file is
  // written over once the whole GIF is at hand.
  output.error = 0;
  output.descriptor = OpenInPlace(output.path);
  output.inPlace = output.descriptor >= 0;
  return Opened(output);
}

// The complete new file takes the old one's place. When there is an old file,
// the new one is flushed to the disk first: a crash just after the rename must
// not leave an empty or partial GIF where a whole file was. A file new to its
// folder replaces nothing, and skips the flushes that would cost a small
// picture more than converting it.
ZelStatus ReplaceWithNewFile(OutputFile& output, bool complete) {
  if (!complete) {
    CloseDescriptor(output.descriptor);
    std::remove(output.temporaryPath);
    return ZelOk;
  }
  FileStatus old;
  const bool replacing = StatusOf(output.path, old);
  int error = !replacing || FlushToDisk(output.descriptor) == 0 ? 0 : errno;
  if (CloseDescriptor(output.descriptor) != 0 && error == 0) error = errno;
  if (error == 0 && ReplaceFile(output.temporaryPath, output.path)) {
    if (replacing) SyncFolder(output.path);
    return ZelOk;
  }
  // A file that cannot be replaced (a sticky folder, another user's file)
  // may still let us write it.
  if (error == 0) error = CopyInPlace(output.temporaryPath, output.path);
  std::remove(output.temporaryPath);
  output.error = error;
  return error == 0 ? ZelOk : ZelWriteFailed;
}

}  // namespace

ZelStatus OpenOutputFile(const char* path, OutputFile& output, bool holdAllowed) {
  output = OutputFile{nullptr, nullptr, -1, false, MemoryBlock{nullptr, 0, 0}, 0};
  ZelStatus status = ResolveOutputPath(path, output.path, output.error);
  if (status == ZelOk) status = OpenResolved(output, holdAllowed);
  if (status != ZelOk) {
    std::free(output.path);
    output.path = nullptr;
  }
  return status;
}

int ZELLIB_CALL WriteToOutput(void* context, const unsigned char* bytes, size_t count) {
  OutputFile& output = *static_cast<OutputFile*>(context);
  if (output.inPlace) {
    if (AppendToBlock(&output.held, bytes, count) == 0) return 0;
    output.error = ENOMEM;
    return 1;
  }
  output.error = WriteAll(output.descriptor, bytes, count);
  return output.error != 0;
}

ZelStatus CloseOutputFile(OutputFile& output, bool complete) {
  ZelStatus status = ZelOk;
  if (output.temporaryPath != nullptr) {
    status = ReplaceWithNewFile(output, complete);
  } else {
    int error = complete && output.inPlace ? OverwriteInPlace(output.descriptor, output.held.data, output.held.size) : 0;
    if (CloseDescriptor(output.descriptor) != 0 && error == 0) error = errno;
    if (complete && error != 0) {
      output.error = error;
      status = ZelWriteFailed;
    }
  }
  std::free(output.held.data);
  std::free(output.temporaryPath);
  std::free(output.path);
  output = OutputFile{nullptr, nullptr, -1, false, MemoryBlock{nullptr, 0, 0}, output.error};
  return status;
}

int ZELLIB_CALL WriteToFile(void* file, const unsigned char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(file)) != count;
}
