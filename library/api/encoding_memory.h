// What encoding needs besides the conversion, lent to each call: the LZW
// state and the output's buffer.
#pragma once

#include <cstdint>

#include "writing/lzw_encoder.h"
#include "writing/output_sink.h"

struct EncodingMemory {
  EncoderState encoder;
  uint8_t buffer[SinkBufferSize];
};

// A block ready for encoding (its string table empty), or null. One block is
// kept between calls, so calls one after another reuse it instead of
// allocating and clearing 2.5 MiB each; calls at the same time (or from
// inside a write function) get blocks of their own.
EncodingMemory* BorrowEncodingMemory();
// Gives the block back once its encoding has ended (null is ignored): it is
// kept for the next call, or freed if one is kept already.
void ReturnEncodingMemory(EncodingMemory* memory);

// A block borrowed for one scope and given back when it ends, however it ends.
class EncodingMemoryLease {
 public:
  EncodingMemoryLease() : memory_(BorrowEncodingMemory()) {}
  EncodingMemoryLease(const EncodingMemoryLease&) = delete;
  EncodingMemoryLease& operator=(const EncodingMemoryLease&) = delete;
  ~EncodingMemoryLease() { ReturnEncodingMemory(memory_); }
  // Null when memory ran out.
  EncodingMemory* get() const { return memory_; }

 private:
  EncodingMemory* memory_;
};
