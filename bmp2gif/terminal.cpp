/*
 * Answers, for Windows consoles and POSIX terminals alike, whether a stream or a path is a
 * terminal and how many columns it shows, and sets standard input and output to binary; each
 * function has one body per platform, chosen at compile time.
 */
#include "terminal.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool IsTerminalPath(const std::string& path) {
  // A path that cannot be opened for writing counts as no terminal.
  const int file = _open(path.c_str(), _O_WRONLY | _O_BINARY);
  if (file < 0) return false;
  const bool terminal = _isatty(file) != 0;
  _close(file);
  return terminal;
}

size_t TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (!GetConsoleScreenBufferInfo(console, &screen)) return 0;
  // The window's edges are inclusive: Left 0 and Right 79 give 80 columns.
  return static_cast<size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool IsTerminalPath(const std::string& path) {
  struct stat status;
  // Anything but a character device is refused before it is opened.
  if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  // Opened without becoming its controlling terminal, and without waiting on a line.
  const int file = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return false;
  const bool terminal = isatty(file) != 0;
  close(file);
  return terminal;
}

size_t TerminalColumns(std::FILE* stream) {
  winsize size{};
  // A stream that is no terminal fails the ioctl and gives 0.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void UseBinaryStandardStreams() {}
#endif
