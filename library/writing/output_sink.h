// Where the GIF's bytes go: a buffer handed to a write function each time it
// is full and once at the end, so that the function gets the bytes in order,
// at most SinkBufferSize of them a call, while the GIF is being encoded. The
// file, memory and caller outputs differ only in their write functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"

// Few calls and few system calls for a file, while the buffer stays in cache.
constexpr size_t SinkBufferSize = size_t{1} << 16;

struct OutputSink {
  uint8_t* data;        // the buffer
  size_t size;          // bytes held in data, not yet handed over
  size_t capacity;      // SinkBufferSize
  ZelWriteFn write;
  void* context;        // write's first argument
  bool writeFailed;     // write returned non-zero: it is not called again, later bytes are dropped
};

// A sink that hands buffer (SinkBufferSize bytes) to write(context, ...).
OutputSink WriterSink(ZelWriteFn write, void* context, uint8_t* buffer);

void WriteBytes(OutputSink& sink, const void* bytes, size_t count);
inline void PutByte(OutputSink& sink, uint8_t byte) {
  if (sink.size == sink.capacity) {
    WriteBytes(sink, &byte, 1);
    return;
  }
  sink.data[sink.size++] = byte;
}
// Hands over what the buffer holds; true when the write function took every
// byte so far.
bool FlushSink(OutputSink& sink);
