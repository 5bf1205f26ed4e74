#include "memory/large_block.h"

#include "memory/allocation.h"

#include <cstdint>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELLIB_SANITIZED_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELLIB_SANITIZED_MEMORY 1
#endif

#if defined(__linux__) && !defined(ZELLIB_SANITIZED_MEMORY)

#include <sys/mman.h>

namespace {

constexpr size_t LargePageSize = size_t{1} << 21;
constexpr size_t PageSize = 4096;

size_t MappedSize(size_t size) { return (size + PageSize - 1) & ~(PageSize - 1); }

}  // namespace

void* NewLargeBlock(size_t size) {
  const size_t mapped = MappedSize(size);
  if (!AllocationAllowed(size)) return nullptr;
  if (mapped < size || mapped > SIZE_MAX - LargePageSize) return nullptr;
  // A large page more than the block, so that the block can start at one;
  // the parts before and after it are given back.
  void* mapping = mmap(nullptr, mapped + LargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t block = (start + LargePageSize - 1) & ~(LargePageSize - 1);
  if (block > start) munmap(mapping, block - start);
  munmap(reinterpret_cast<void*>(block + mapped), start + LargePageSize - block);
  // Hints only: without them the zeroed pages come one fault at a time.
  const size_t largePart = mapped & ~(LargePageSize - 1);
  if (largePart > 0) madvise(reinterpret_cast<void*>(block), largePart, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  madvise(reinterpret_cast<void*>(block), mapped, MADV_POPULATE_WRITE);
#endif
  return reinterpret_cast<void*>(block);
}

void FreeLargeBlock(void* block, size_t size) {
  if (block != nullptr) munmap(block, MappedSize(size));
}

#else

void* NewLargeBlock(size_t size) { return NewZeroedBytes(1, size); }

void FreeLargeBlock(void* block, size_t /*size*/) { std::free(block); }

#endif
