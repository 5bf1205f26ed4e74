// Variable-width codes packed into bytes as GIF's LZW data holds them: the
// first code in the lowest bits of the first byte.
#pragma once

#include <cstdint>

// Bytes a packer may write past the last byte it completes.
constexpr int PackerOverrun = 4;

struct CodePacker {
  uint32_t bits;   // the pending bits of the byte at out, 0 to 7 of them, the rest 0
  int bitCount;
  uint8_t* out;    // the byte the pending bits belong to
};

// Adds code, width bits (up to 25), and moves out past every byte it
// completes. Four bytes go out on every code, complete or not, instead of a
// branch on how many are complete; the next code writes over the incomplete
// ones.
inline void PackCode(CodePacker& packer, int code, int width) {
  packer.bits |= static_cast<uint32_t>(code) << packer.bitCount;
  packer.bitCount += width;
  packer.out[0] = static_cast<uint8_t>(packer.bits);
  packer.out[1] = static_cast<uint8_t>(packer.bits >> 8);
  packer.out[2] = static_cast<uint8_t>(packer.bits >> 16);
  packer.out[3] = static_cast<uint8_t>(packer.bits >> 24);
  packer.out += packer.bitCount >> 3;
  packer.bits >>= packer.bitCount & ~7;
  packer.bitCount &= 7;
}

// One past the last byte holding a bit: the pending byte counts, its
// unused high bits already 0.
inline uint8_t* PackedEnd(const CodePacker& packer) {
  return packer.out + (packer.bitCount > 0 ? 1 : 0);
}
