// Zeroed blocks of a few megabytes: the encoder's state, the colour
// histogram, the nearest-colour search.
#pragma once

#include <cstddef>

// On Linux the block starts at a 2 MiB boundary, its whole 2 MiB pages are
// asked to be large pages, and it is mapped at once: the kernel then maps
// and zeroes it in a few steps instead of a fault for every 4 KiB touched
// (which cost a 64 x 64 picture of many colours 30 ms), and its lookups need
// fewer address translations. Elsewhere, and in sanitizer builds (whose
// allocator guards the block's edges), it comes from calloc. Null when
// memory runs out.
void* NewLargeBlock(size_t size);
// A block from NewLargeBlock, with the size it was asked for; null is ignored.
void FreeLargeBlock(void* block, size_t size);
