#include "writing/output_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

char* CopyOf(const char* text, size_t length) {
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

#ifndef _WIN32

constexpr int MostLinks = 40;              // as many as Linux follows in one path
constexpr size_t SmallestLinkBuffer = 256;  // lstat gives some links a size of 0

// What the link at path holds, from malloc; null with errno set.
char* ReadLink(const char* path, size_t statedLength) {
  for (size_t capacity = statedLength + 1 > SmallestLinkBuffer ? statedLength + 1 : SmallestLinkBuffer;;
       capacity *= 2) {
    auto* text = static_cast<char*>(std::malloc(capacity));
    if (text == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    const ssize_t length = readlink(path, text, capacity);
    if (length >= 0 && static_cast<size_t>(length) < capacity) {
      text[length] = '\0';
      return text;
    }
    std::free(text);
    if (length < 0) return nullptr;
  }
}

// The path the link at path leads to: what it holds, read from its folder
// unless it starts at the root. Null with errno set.
char* LinkTarget(const char* path, const char* folder, size_t statedLength) {
  char* text = ReadLink(path, statedLength);
  if (text == nullptr || text[0] == '/') return text;
  const size_t folderLength = std::strlen(folder);
  const size_t textLength = std::strlen(text);
  auto* joined = static_cast<char*>(std::malloc(folderLength + 1 + textLength + 1));
  if (joined != nullptr) {
    std::memcpy(joined, folder, folderLength);
    joined[folderLength] = '/';
    std::memcpy(joined + folderLength + 1, text, textLength + 1);
  } else {
    errno = ENOMEM;
  }
  std::free(text);
  return joined;
}

// One link followed: next from malloc, or the failure's status and errno.
ZelStatus FollowLink(const char* link, const struct stat& linkStatus, char*& next, int& error) {
  char* folder = FolderOf(link);
  if (folder == nullptr) return ZelOutOfMemory;
  struct stat folderStatus;
  next = nullptr;
  if (stat(folder, &folderStatus) != 0) {
    error = errno;
  } else if (!MayFollowLink(folderStatus.st_mode, folderStatus.st_uid, linkStatus.st_uid, geteuid())) {
    error = EACCES;
  } else {
    next = LinkTarget(link, folder, static_cast<size_t>(linkStatus.st_size));
    if (next == nullptr) error = errno;
  }
  std::free(folder);
  if (next != nullptr) return ZelOk;
  return error == ENOMEM ? ZelOutOfMemory : ZelCannotOpenOutput;
}

#endif

}  // namespace

#ifdef _WIN32

ZelStatus ResolveOutputPath(const char* path, char*& file, int& /*error*/) {
  file = CopyOf(path, std::strlen(path));
  return file != nullptr ? ZelOk : ZelOutOfMemory;
}

#else

char* FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return CopyOf(".", 1);
  return CopyOf(path, slash == path ? 1 : static_cast<size_t>(slash - path));
}

bool MayFollowLink(mode_t folderMode, uid_t folderOwner, uid_t linkOwner, uid_t caller) {
  const bool openToAll = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
  return !openToAll || linkOwner == caller || linkOwner == folderOwner;
}

ZelStatus ResolveOutputPath(const char* path, char*& file, int& error) {
  char* current = CopyOf(path, std::strlen(path));
  if (current == nullptr) return ZelOutOfMemory;
  for (int followed = 0;; ++followed) {
    struct stat status;
    // Anything but a link (a missing file included) is where the GIF goes.
    if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode)) {
      file = current;
      return ZelOk;
    }
    char* next = nullptr;
    ZelStatus followStatus = ZelCannotOpenOutput;
    if (followed == MostLinks) {
      error = ELOOP;
    } else {
      followStatus = FollowLink(current, status, next, error);
    }
    std::free(current);
    if (next == nullptr) return followStatus;
    current = next;
  }
}

#endif
