#include "memory/allocation.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<AllocationGate> gate{nullptr};

}  // namespace

bool AllocationAllowed() {
  const AllocationGate current = gate.load(std::memory_order_relaxed);
  return current == nullptr || current();
}

void SetAllocationGate(AllocationGate newGate) { gate.store(newGate); }

void* NewBytes(size_t size) { return AllocationAllowed() ? std::malloc(size) : nullptr; }

void* NewZeroedBytes(size_t count, size_t size) {
  return AllocationAllowed() ? std::calloc(count, size) : nullptr;
}

void* ResizeBytes(void* block, size_t size) { return AllocationAllowed() ? std::realloc(block, size) : nullptr; }
