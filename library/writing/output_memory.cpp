#include "writing/output_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t SmallestBlock = size_t{1} << 16;

bool Grow(MemoryBlock& block, size_t needed) {
  size_t capacity = std::max(block.capacity, SmallestBlock);
  while (capacity - block.size < needed) {
    if (capacity > SIZE_MAX / 2) return false;
    capacity *= 2;
  }
  auto* grown = static_cast<uint8_t*>(std::realloc(block.data, capacity));
  if (grown == nullptr) return false;
  block.data = grown;
  block.capacity = capacity;
  return true;
}

}  // namespace

MemoryBlock StartMemoryBlock(size_t firstSize) {
  auto* data = static_cast<uint8_t*>(std::malloc(firstSize));
  return MemoryBlock{data, 0, data != nullptr ? firstSize : 0};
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
