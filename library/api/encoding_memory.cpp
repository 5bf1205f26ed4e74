#include "api/encoding_memory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELLIB_SANITIZED_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELLIB_SANITIZED_MEMORY 1
#endif

// On Linux the string table, which starts the block, is one 2 MiB page where
// the system allows it: one page for the processor's address translation
// instead of 512, mapped and zeroed by the kernel at once rather than in 512
// faults. A 1024 x 768 conversion takes a fifth less time, a 16-megapixel one
// 5 to 20 % less. Sanitizer builds keep the allocator, which guards the
// block's edges.
#if defined(__linux__) && !defined(ZELLIB_SANITIZED_MEMORY)
#define ZELLIB_HUGE_PAGES 1
#include <sys/mman.h>
#endif

namespace {

std::atomic<EncodingMemory*> keptMemory{nullptr};  // the block kept between calls

#if defined(ZELLIB_HUGE_PAGES)

constexpr size_t HugePageSize = size_t{1} << 21;
constexpr size_t PageSize = 4096;
constexpr size_t BlockSize = (sizeof(EncodingMemory) + PageSize - 1) & ~(PageSize - 1);
static_assert(offsetof(EncodingMemory, encoder) == 0 && offsetof(EncoderState, children) == 0 &&
                  sizeof(EncoderState::children) == HugePageSize,
              "the string table fills the block's first 2 MiB");

EncodingMemory* NewBlock() {
  // A page of 2 MiB more than the block, so that the block can start at such
  // a page; the parts before and after it are given back.
  void* mapping = mmap(nullptr, BlockSize + HugePageSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t block = (start + HugePageSize - 1) & ~(HugePageSize - 1);
  if (block > start) munmap(mapping, block - start);
  munmap(reinterpret_cast<void*>(block + BlockSize), start + HugePageSize - block);
  // Hints only: without them the zeroed pages come one fault at a time.
  madvise(reinterpret_cast<void*>(block), HugePageSize, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  madvise(reinterpret_cast<void*>(block), BlockSize, MADV_POPULATE_WRITE);
#endif
  return reinterpret_cast<EncodingMemory*>(block);
}

void FreeBlock(EncodingMemory* memory) { munmap(memory, BlockSize); }

#else

EncodingMemory* NewBlock() { return static_cast<EncodingMemory*>(std::calloc(1, sizeof(EncodingMemory))); }

void FreeBlock(EncodingMemory* memory) { std::free(memory); }

#endif

}  // namespace

EncodingMemory* BorrowEncodingMemory() {
  if (EncodingMemory* kept = keptMemory.exchange(nullptr)) return kept;
  return NewBlock();  // zeroed: the string table starts empty, and the encoder leaves it so
}

void ReturnEncodingMemory(EncodingMemory* memory) {
  EncodingMemory* none = nullptr;
  if (memory != nullptr && !keptMemory.compare_exchange_strong(none, memory)) FreeBlock(memory);
}
