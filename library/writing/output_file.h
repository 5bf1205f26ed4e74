// The file a GIF is written to. A new file beside the one the path names (or
// that its symbolic links lead to), with the old file's permissions and
// owner, flushed to the disk and renamed over it once complete. A path that
// names a device or a FIFO is written directly. An existing regular file that
// cannot be replaced (no new file can be made in its folder, or the folder is
// sticky and the file another user's) is written over in place once the
// whole GIF is at hand, if there is room for it (see output_in_place.h).
#pragma once

#include <cstddef>
#include <cstdio>

#include "bitmap_to_gif.h"
#include "writing/output_memory.h"

struct OutputFile {
  char* path;           // the file written: the path given, or where its links lead
  char* temporaryPath;  // the new file renamed over it when complete; null when writing directly
  int descriptor;       // the new file, the device, or the file written over in place
  bool inPlace;         // the GIF is held in memory until it is complete
  MemoryBlock held;
  int error;            // the system's error number of the operation that failed, 0 when none
};

// ZelOk with an open file, or ZelCannotOpenOutput (output.error set) /
// ZelOutOfMemory. Without holdAllowed, a file that could be written only in
// place (the whole GIF held in memory until it is complete) is refused as
// ZelCannotOpenOutput, with the reason no new file could be made beside it.
ZelStatus OpenOutputFile(const char* path, OutputFile& output, bool holdAllowed = true);
// The write function of an OpenOutputFile (the OutputFile is the context).
int ZELLIB_CALL WriteToOutput(void* output, const unsigned char* bytes, size_t count);
// Closes the file. Complete: the GIF takes the file's place; otherwise the
// file is as it was and no new file is left. ZelOk, or ZelWriteFailed
// (output.error set).
ZelStatus CloseOutputFile(OutputFile& output, bool complete);

// The write function of a FILE* of the original exports: non-zero when fwrite
// wrote less than it was given.
int ZELLIB_CALL WriteToFile(void* file, const unsigned char* bytes, size_t count);
