// The GIF gathered in one block of memory by a write function that appends
// to it: the output of the functions that give the GIF in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

struct MemoryBlock {
  uint8_t* data;     // from malloc, null until some memory could be had
  size_t size;       // bytes written
  size_t capacity;   // bytes allocated
};

// A block of firstSize bytes, or an empty one when they cannot be had (it
// then takes memory as the bytes come).
MemoryBlock StartMemoryBlock(size_t firstSize);

// The write function: appends the bytes to the MemoryBlock at block, doubling
// it when they do not fit; non-zero when it cannot grow.
int ZELLIB_CALL AppendToBlock(void* block, const unsigned char* bytes, size_t count);

// Gives back the memory beyond the block's size.
void TrimMemoryBlock(MemoryBlock& block);
