// A small open-addressing table of strings, for where a table indexed
// directly would be too large: each entry is a string's child number (at
// most 20 bits) above its code; 0 is an empty slot, as no string has code 0.
// Entries are never taken out until the whole table is cleared.
#pragma once

#include <cstdint>

constexpr int HashedSlotBits = 13;  // 8192 slots: the 4096 codes fill at most half
constexpr uint32_t HashedSlotCount = uint32_t{1} << HashedSlotBits;
constexpr int EntryCodeBits = 12;
constexpr uint32_t EntryCodeMask = (uint32_t{1} << EntryCodeBits) - 1;
constexpr uint32_t EmptyEntry = 0;

// Fibonacci hashing: the high bits of the product mix every bit of the child.
inline uint32_t HomeSlotOf(uint32_t child) { return (child * 0x9E3779B1u) >> (32 - HashedSlotBits); }

// The slot holding child's entry, or the empty slot where it goes.
inline uint32_t FindHashedSlot(const uint32_t* entries, uint32_t child) {
  uint32_t slot = HomeSlotOf(child);
  while (entries[slot] != EmptyEntry && entries[slot] >> EntryCodeBits != child) {
    slot = (slot + 1) & (HashedSlotCount - 1);
  }
  return slot;
}

// child's code, or 0 if the table does not hold it.
inline int FindHashedString(const uint32_t* entries, uint32_t child) {
  const uint32_t entry = entries[FindHashedSlot(entries, child)];
  return entry == EmptyEntry ? 0 : static_cast<int>(entry & EntryCodeMask);
}

inline uint32_t HashedEntry(uint32_t child, int code) {
  return child << EntryCodeBits | static_cast<uint32_t>(code);
}

