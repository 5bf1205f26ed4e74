// A BMP file's bytes: a regular file mapped, a pipe or device read into
// memory. Only the bytes a conversion can use are taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

struct InputFile {
  const uint8_t* bytes;  // null when size is 0
  size_t size;
  bool mapped;           // else allocated
  void* mapping;         // the mapping's handle where the platform has one
};

// ZelOk with the bytes, or ZelCannotOpenBitmap (cannot be opened, or a read
// fails) / ZelOutOfMemory, or ZelOutputIsInput when outputPath names the
// same file (the same device and inode, or on Windows volume and file index).
ZelStatus OpenInputFile(const char* path, const char* outputPath, InputFile& input);
void CloseInputFile(InputFile& input);
