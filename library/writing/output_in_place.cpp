#include "writing/output_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t LargestWrite = size_t{1} << 30;
constexpr size_t CopyChunk = size_t{1} << 16;

#ifdef _WIN32
using FileSize = __int64;

bool SizeOf(int file, FileSize& size) {
  size = _filelengthi64(file);
  return size >= 0;
}

// Growing the file first allocates its new clusters (NTFS writes over old
// clusters in place), so running out of space shows before a byte changes.
int MakeRoom(int file, FileSize oldSize, FileSize newSize) {
  if (newSize <= oldSize) return 0;
  const int error = _chsize_s(file, newSize);
  if (error != 0) _chsize_s(file, oldSize);
  return error;
}

int WriteAt(int file, FileSize offset, const uint8_t* bytes, size_t size) {
  if (_lseeki64(file, offset, SEEK_SET) != offset) return errno;
  for (size_t done = 0; done < size;) {
    const int written = _write(file, bytes + done, static_cast<unsigned>(std::min(size - done, LargestWrite)));
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<size_t>(written);
  }
  return 0;
}

int CutAndFlush(int file, FileSize size) {
  if (_chsize_s(file, size) != 0 || _commit(file) != 0) return errno;
  return 0;
}

int ReadSome(int file, uint8_t* bytes, size_t size) { return _read(file, bytes, static_cast<unsigned>(size)); }

#else
using FileSize = off_t;

bool SizeOf(int file, FileSize& size) {
  struct stat status;
  if (fstat(file, &status) != 0) return false;
  size = status.st_size;
  return true;
}

// posix_fallocate reserves the blocks of the whole new length, the old ones
// included (a sparse or copy-on-write file may need new blocks for them) and
// is refused beyond the file size limit. A refusal may have grown the file:
// it is cut back.
int MakeRoom(int file, FileSize oldSize, FileSize newSize) {
  const int error = posix_fallocate(file, 0, newSize);
  FileSize size = 0;
  if (error != 0 && SizeOf(file, size) && size > oldSize) {
    const int cut = ftruncate(file, oldSize);
    static_cast<void>(cut);  // the bytes beyond the old end are zeros, after the GIF's trailer
  }
  return error;
}

int WriteAt(int file, FileSize offset, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t written =
        pwrite(file, bytes + done, std::min(size - done, LargestWrite), offset + static_cast<FileSize>(done));
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<size_t>(written);
  }
  return 0;
}

int CutAndFlush(int file, FileSize size) {
  if (ftruncate(file, size) != 0 || fsync(file) != 0) return errno;
  return 0;
}

ssize_t ReadSome(int file, uint8_t* bytes, size_t size) { return read(file, bytes, size); }
#endif

}  // namespace

int OpenInPlace(const char* path) {
#ifdef _WIN32
  // Windows has no sticky folders: no link there is another user's trap.
  return _open(path, _O_WRONLY | _O_BINARY);
#else
  struct stat checked, opened;
  if (lstat(path, &checked) != 0) return -1;
  if (!S_ISREG(checked.st_mode)) {
    errno = S_ISLNK(checked.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  // Non-blocking: a FIFO swapped in fails instead of waiting for a reader.
  const int file = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return -1;
  if (fstat(file, &opened) != 0 || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
    close(file);
    errno = EAGAIN;
    return -1;
  }
  return file;
#endif
}

int OverwriteInPlace(int file, const uint8_t* bytes, size_t size) {
  FileSize oldSize = 0;
  if (!SizeOf(file, oldSize)) return errno;
  const auto newSize = static_cast<FileSize>(size);
  int error = MakeRoom(file, oldSize, newSize);
  if (error == 0) error = WriteAt(file, 0, bytes, size);
  if (error == 0) error = CutAndFlush(file, newSize);
  return error;
}

int CopyOverInPlace(int file, int source) {
  FileSize oldSize = 0, newSize = 0;
  if (!SizeOf(file, oldSize) || !SizeOf(source, newSize)) return errno;
  int error = MakeRoom(file, oldSize, newSize);
  auto* chunk = static_cast<uint8_t*>(std::malloc(CopyChunk));
  if (error == 0 && chunk == nullptr) error = ENOMEM;
  for (FileSize done = 0; error == 0 && done < newSize;) {
    const auto got = ReadSome(source, chunk, CopyChunk);
    if (got <= 0) {
      error = got < 0 ? errno : EIO;  // the source cut short meanwhile
      break;
    }
    error = WriteAt(file, done, chunk, static_cast<size_t>(got));
    done += got;
  }
  std::free(chunk);
  if (error == 0) error = CutAndFlush(file, newSize);
  return error;
}
