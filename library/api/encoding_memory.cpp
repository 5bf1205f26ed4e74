#include "api/encoding_memory.h"

#include <atomic>
#include <cstddef>

#include "memory/large_block.h"

namespace {

std::atomic<EncodingMemory*> keptMemory{nullptr};  // the block kept between calls

// The string table, which every picture touches, is then one large page and
// the rest of the block ordinary pages.
static_assert(offsetof(EncodingMemory, encoder) == 0 && offsetof(EncoderState, children) == 0 &&
                  sizeof(EncoderState::children) == size_t{1} << 21,
              "the string table fills the block's first 2 MiB");

}  // namespace

EncodingMemory* BorrowEncodingMemory() {
  if (EncodingMemory* kept = keptMemory.exchange(nullptr)) return kept;
  // Zeroed: the string table starts empty, and the encoder leaves it so.
  return static_cast<EncodingMemory*>(NewLargeBlock(sizeof(EncodingMemory)));
}

void ReturnEncodingMemory(EncodingMemory* memory) {
  EncodingMemory* none = nullptr;
  if (memory != nullptr && !keptMemory.compare_exchange_strong(none, memory)) {
    FreeLargeBlock(memory, sizeof(EncodingMemory));
  }
}
