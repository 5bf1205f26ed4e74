/*
 * Each allocation first asks the one shared gate, held atomically; with no gate set, or when the
 * gate agrees, the request goes on to malloc, calloc or realloc, otherwise the caller gets null.
 */
#include "memory/allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<AllocationGate> gate{nullptr};

}  // namespace

bool AllocationAllowed(size_t bytes) {
  const AllocationGate current = gate.load(std::memory_order_relaxed);
  return current == nullptr || current(bytes);
}

void SetAllocationGate(AllocationGate newGate) { gate.store(newGate); }

void* NewBytes(size_t size) { return AllocationAllowed(size) ? std::malloc(size) : nullptr; }

void* NewZeroedBytes(size_t count, size_t size) {
  // A count times size that would wrap is shown to the gate as SIZE_MAX, not as a small wrapped
  // size.
  const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
  return AllocationAllowed(bytes) ? std::calloc(count, size) : nullptr;
}

void* ResizeBytes(void* block, size_t size) {
  return AllocationAllowed(size) ? std::realloc(block, size) : nullptr;
}
