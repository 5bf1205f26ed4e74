// The file a GIF is written to: a new temporary file beside the path, renamed
// over it once complete, or the path itself when it names an existing file
// that is not a regular file (a device, a FIFO). An existing regular file
// that cannot be replaced (no new file can be made in its folder, or the
// folder is sticky and the file another user's) is written in place if it
// lets us write it.
#pragma once

#include <cstddef>
#include <cstdio>

#include "bitmap_to_gif.h"

struct OutputFile {
  std::FILE* file;
  char* temporaryPath;  // null when writing in place
};

// ZelOk with an open file, or ZelCannotOpenOutput / ZelOutOfMemory.
ZelStatus OpenOutputFile(const char* path, OutputFile& output);
// The write function of an open file (the FILE* is the context): non-zero
// when fwrite wrote less than it was given.
int ZELLIB_CALL WriteToFile(void* file, const unsigned char* bytes, size_t count);
// Closes the file. Complete: the temporary file takes the path's place;
// otherwise it is removed. ZelOk, or ZelWriteFailed when the close or the
// rename failed.
ZelStatus CloseOutputFile(OutputFile& output, const char* path, bool complete);
