#include "writing/output_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "memory/allocation.h"

namespace {

constexpr size_t SmallestBlock = size_t{1} << 16;

// The first write to each 4 KiB page of a new block is a page fault; on
// Linux a 12 MB GIF pays about 30 ms for them, as much as a fifth of its
// encoding. Asked for 2 MiB pages, the kernel takes 512 times fewer faults.
// Only whole 2 MiB pages inside the block are asked for; a refusal changes
// nothing but the speed.
void AdviseLargePages(uint8_t* data, size_t capacity) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t LargePageSize = uintptr_t{1} << 21;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + LargePageSize - 1) & ~(LargePageSize - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + capacity) & ~(LargePageSize - 1);
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)capacity;
#endif
}

bool Grow(MemoryBlock& block, size_t needed) {
  size_t capacity = std::max(block.capacity, SmallestBlock);
  while (capacity - block.size < needed) {
    if (capacity > SIZE_MAX / 2) return false;
    capacity *= 2;
  }
  auto* grown = static_cast<uint8_t*>(ResizeBytes(block.data, capacity));
  if (grown == nullptr) return false;
  block.data = grown;
  block.capacity = capacity;
  AdviseLargePages(block.data, block.capacity);
  return true;
}

}  // namespace

MemoryBlock StartMemoryBlock(size_t firstSize) {
  auto* data = static_cast<uint8_t*>(NewBytes(firstSize));
  if (data == nullptr) return MemoryBlock{nullptr, 0, 0};
  AdviseLargePages(data, firstSize);
  return MemoryBlock{data, 0, firstSize};
}

int ZELLIB_CALL AppendToBlock(void* context, const unsigned char* bytes, size_t count) {
  MemoryBlock& block = *static_cast<MemoryBlock*>(context);
  if (block.capacity - block.size < count && !Grow(block, count)) return 1;
  std::memcpy(block.data + block.size, bytes, count);
  block.size += count;
  return 0;
}

void TrimMemoryBlock(MemoryBlock& block) {
  if (block.size == 0 || block.size == block.capacity) return;
  // A shrinking realloc that fails leaves the block as it was.
  auto* trimmed = static_cast<uint8_t*>(std::realloc(block.data, block.size));
  if (trimmed == nullptr) return;
  block.data = trimmed;
  block.capacity = block.size;
}
