// An existing GIF written over in place, for when it cannot be replaced: its
// folder lets no new file be made, or refuses the rename (a sticky folder and
// another user's file). The old bytes are touched only once the new ones are
// all at hand and the file has room for them.
#pragma once

#include <cstddef>
#include <cstdint>

// The regular file at path opened for writing, neither emptied nor reached
// through a symbolic link, and only when what was opened is the file that was
// looked at (a file swapped in meanwhile is left alone). -1 with errno set.
int OpenInPlace(const char* path);

// The file's bytes become these size bytes: room for all of them is taken
// first, so that a full disk or a file size limit leaves the old file as it
// was; then they are written from the start, the file is cut to their length
// and flushed to the disk. 0, or the system's error number.
int OverwriteInPlace(int file, const uint8_t* bytes, size_t size);
// As OverwriteInPlace, with the bytes of the file open for reading at source
// (just opened: all of them), copied a piece at a time, so that memory does
// not grow with the GIF.
int CopyOverInPlace(int file, int source);
