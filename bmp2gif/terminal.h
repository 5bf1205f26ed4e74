// The few places where standard streams and terminals differ between
// Windows and POSIX.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// True when stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// True when path names a terminal (however named: /dev/tty, /dev/pts/3, a
// link to one; CON on Windows).
bool IsTerminalPath(const std::string& path);

// The columns of the terminal stream is on, or 0 when it does not say.
size_t TerminalColumns(std::FILE* stream);

// Standard input and output carry bytes unchanged (Windows would otherwise
// translate line ends in a GIF).
void UseBinaryStandardStreams();
