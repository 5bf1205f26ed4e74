// The few places where standard streams differ between Windows and POSIX.
#pragma once

#include <cstdio>

// True when stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// Standard input and output carry bytes unchanged (Windows would otherwise
// translate line ends in a GIF).
void UseBinaryStandardStreams();
