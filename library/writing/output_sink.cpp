#include "writing/output_sink.h"

#include <algorithm>
#include <cstring>

namespace {

void HandOver(OutputSink& sink) {
  if (!sink.writeFailed && sink.size > 0 && sink.write(sink.context, sink.data, sink.size) != 0) {
    sink.writeFailed = true;
  }
  sink.size = 0;
}

}  // namespace

OutputSink WriterSink(ZelWriteFn write, void* context, uint8_t* buffer) {
  return OutputSink{buffer, 0, SinkBufferSize, write, context, false};
}

void WriteBytes(OutputSink& sink, const void* bytes, size_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0 && !sink.writeFailed) {
    // Handed over only when more bytes come: a full buffer at the end is the last call.
    if (sink.size == sink.capacity) HandOver(sink);
    const size_t taken = std::min(count, sink.capacity - sink.size);
    std::memcpy(sink.data + sink.size, from, taken);
    sink.size += taken;
    from += taken;
    count -= taken;
  }
}

bool FlushSink(OutputSink& sink) {
  HandOver(sink);
  return !sink.writeFailed;
}
