#include "writing/gif_loop.h"

#include <cstdint>

namespace {

constexpr uint8_t ApplicationBlock[] = {
    0x21, 0xFF, 11,                                  // extension introducer, application label, size
    'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
    3, 1};                                           // a 3-byte sub-block: the looping sub-block's id
constexpr uint8_t BlockTerminator = 0x00;

}  // namespace

void WriteGifLoop(OutputSink& sink, int repeats) {
  WriteBytes(sink, ApplicationBlock, sizeof ApplicationBlock);
  PutByte(sink, static_cast<uint8_t>(repeats));
  PutByte(sink, static_cast<uint8_t>(repeats >> 8));
  PutByte(sink, BlockTerminator);
}
