// The allocations of a conversion's row path (the colour stage, the GIF held
// in memory, the api's row sources, the large blocks), any of which may be
// refused. They pass one gate, so that a test can refuse the N-th of them and
// show that every caller copes.
// Blocks are released with std::free (large blocks with FreeLargeBlock).
#pragma once

#include <cstddef>

void* NewBytes(size_t size);                      // std::malloc
void* NewZeroedBytes(size_t count, size_t size);  // std::calloc
void* ResizeBytes(void* block, size_t size);      // std::realloc; null leaves block as it was

// Asked before each allocation, with its size in bytes: false refuses it
// (the allocation gives null). Null, the default, allows every one. Set it
// only while no conversion runs.
using AllocationGate = bool (*)(size_t bytes);
void SetAllocationGate(AllocationGate gate);
// Whether the gate lets the next allocation, of bytes, through.
bool AllocationAllowed(size_t bytes);
