#include "writing/lzw_encoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "writing/row_passes.h"

namespace {

constexpr int32_t EmptySlot = -1;

void WriteSubBlocks(OutputSink& sink, const uint8_t* bytes, size_t count) {
  for (size_t at = 0; at < count; at += SubBlockLimit) {
    const size_t blockSize = std::min<size_t>(SubBlockLimit, count - at);
    PutByte(sink, static_cast<uint8_t>(blockSize));
    WriteBytes(sink, bytes + at, blockSize);
  }
}

// The code stream being written: its bits, and the width of the next code.
struct CodeStream {
  CodePacker packer;  // writes into state.codeBytes
  int codeWidth;      // up to 12
  int maxCode;        // largest code of the width; CodeLimit at width 12
};

// A full chunk goes out as sub-blocks; the bytes completed past it, and the
// byte the pending bits belong to, move to its start: a stream that ends
// now writes that byte as it is. Gives where the packer goes on.
uint8_t* WriteFullChunk(EncoderState& state, OutputSink& sink, uint8_t* out) {
  WriteSubBlocks(sink, state.codeBytes, CodeChunkSize);
  const auto carried = static_cast<size_t>(out - (state.codeBytes + CodeChunkSize));
  std::memmove(state.codeBytes, state.codeBytes + CodeChunkSize, carried + 1);
  return state.codeBytes + carried;
}

// A code at the stream's width; the width stays as it is.
inline void PutCode(EncoderState& state, OutputSink& sink, CodeStream& stream, int code) {
  PackCode(stream.packer, code, stream.codeWidth);
  if (stream.packer.out >= state.codeBytes + CodeChunkSize) {
    stream.packer.out = WriteFullChunk(state, sink, stream.packer.out);
  }
}

// A code, then the width grows if that code reached the old width's limit.
inline void EmitCode(EncoderState& state, OutputSink& sink, CodeStream& stream, int code) {
  PutCode(state, sink, stream, code);
  if (state.nextCode > stream.maxCode) {
    ++stream.codeWidth;
    stream.maxCode = stream.codeWidth == MaxCodeWidth ? CodeLimit : (1 << stream.codeWidth) - 1;
  }
}

// The last sub-blocks, the last byte padded with 0 bits.
void FinishCodeStream(EncoderState& state, OutputSink& sink, const CodeStream& stream) {
  WriteSubBlocks(sink, state.codeBytes, static_cast<size_t>(PackedEnd(stream.packer) - state.codeBytes));
}

int32_t KeyOf(int prefix, int index) { return (index << MaxCodeWidth) + prefix; }
int PrimarySlotOf(int prefix, int index) { return (index << hashShift) ^ prefix; }

// Where the hash table stores a key it does not hold: the primary slot when
// free, else the first slot on the probe path that is free or holds key 0.
int SlotForNewKey(const EncoderState& state, int prefix, int index) {
  int slot = PrimarySlotOf(prefix, index);
  if (state.slotKeys[slot] == EmptySlot) return slot;
  const int displacement = slot == 0 ? 1 : HashTableSize - slot;
  do {
    slot -= displacement;
    if (slot < 0) slot += HashTableSize;
  } while (state.slotKeys[slot] > 0);
  return slot;
}

// From now until the next clear code the table's slots are followed: the
// strings stored since the clear are placed again, in the order they came.
void StartFollowingSlots(EncoderState& state) {
  std::fill(std::begin(state.slotKeys), std::end(state.slotKeys), EmptySlot);
  const int indexMask = (1 << state.minCodeSize) - 1;
  for (int code = state.clearCode + 2; code < state.nextCode; ++code) {
    const int child = state.childOfCode[code];
    const int prefix = child >> state.minCodeSize;
    const int index = child & indexMask;
    state.slotKeys[SlotForNewKey(state, prefix, index)] = KeyOf(prefix, index);
  }
  state.followingSlots = true;
}

constexpr int StepPixels = 5;
constexpr int StepPatterns = 1 << StepPixels;
constexpr int StepShift = MaxCodeWidth;  // the pixels taken sit above the code

uint16_t StepEntry(int code, int taken) { return static_cast<uint16_t>(code | taken << StepShift); }

// Steps from code that take none of the patterns' pixels.
void ResetSteps(EncoderState& state, int code, int firstPattern, int patternCount) {
  std::fill_n(state.oneBitSteps[code] + firstPattern, patternCount, StepEntry(code, 0));
}

// The new string (prefix, index): every step that stopped at prefix with
// index next now goes on to it, from prefix and from its last four ancestors.
void NoteStepString(EncoderState& state, int prefix, int index, int code) {
  ResetSteps(state, code, 0, StepPatterns);
  const int indexMask = (1 << state.minCodeSize) - 1;
  int from = prefix;
  int path = 0;  // the pixels from `from` to prefix, the first in the highest bit
  for (int taken = 0; taken < StepPixels; ++taken) {
    const int freeBits = StepPixels - 1 - taken;
    const int first = (path << 1 | index) << freeBits;
    std::fill_n(state.oneBitSteps[from] + first, 1 << freeBits, StepEntry(code, taken + 1));
    if (from < state.clearCode) break;  // a root: no longer path ends here
    const int child = state.childOfCode[from];
    path |= (child & indexMask) << taken;
    from = child >> state.minCodeSize;
  }
}

bool HashesRuns(const EncoderState& state) { return state.minCodeSize > DirectRunCodeSize; }

// The run table's number for colour repeated length times.
uint32_t RunChild(int colour, int length) {
  return static_cast<uint32_t>(length) << RunColourBits | static_cast<uint32_t>(colour);
}

// The code of colour repeated length times (2 or more), which the run table holds.
template <int MinCodeSize>
inline int RunCode(const EncoderState& state, int colour, int length) {
  if constexpr (MinCodeSize > DirectRunCodeSize) {
    return FindHashedString(state.hashedRuns, RunChild(colour, length));
  } else {
    return state.runCodes[(length << MinCodeSize) | colour];
  }
}

// A string one longer than the longest of its colour extends that colour's run.
template <int MinCodeSize>
inline void NoteUniformString(EncoderState& state, int prefix, int index, int code) {
  const int length = state.uniformLength[prefix];
  state.uniformLength[code] = 0;
  if (length == 0 || state.uniformColour[prefix] != index || length != state.longestUniform[index]) {
    return;
  }
  state.uniformLength[code] = static_cast<uint16_t>(length + 1);
  state.uniformColour[code] = static_cast<uint8_t>(index);
  if constexpr (MinCodeSize > DirectRunCodeSize) {
    // A run stored again after the key-0 string's loss takes its old slot.
    const uint32_t child = RunChild(index, length + 1);
    const uint32_t slot = FindHashedSlot(state.hashedRuns, child);
    state.hashedRuns[slot] = HashedEntry(child, code);
    state.runSlotOfCode[code] = static_cast<uint16_t>(slot);
  } else {
    state.runCodes[((length + 1) << MinCodeSize) | index] = static_cast<uint16_t>(code);
  }
  state.longestUniform[index] = static_cast<uint16_t>(length + 1);
}

// The hash table's side of a new string, for key 0 and for every string
// while the slots are followed.
void PlaceInSlots(EncoderState& state, int prefix, int index) {
  const bool keyZero = prefix == 0 && index == 0;
  if (!state.followingSlots) {
    // Key 0 in slot 0 is never lost: no probe from another slot reaches slot 0.
    if (!state.slotZeroTaken) return;
    --state.nextCode;  // the replay covers the strings stored before this one
    StartFollowingSlots(state);
    ++state.nextCode;
  }
  const int slot = SlotForNewKey(state, prefix, index);
  if (slot == state.zeroKeySlot) {
    state.children[0] = 0;  // the key-0 string is overwritten and lost
    state.longestUniform[0] = 1;  // and with it the run of colour 0 beyond one pixel
    if (state.stepping) ResetSteps(state, 0, 0, StepPatterns / 2);  // the patterns that start with 0
    state.zeroKeySlot = -1;
  }
  state.slotKeys[slot] = KeyOf(prefix, index);
  if (keyZero) state.zeroKeySlot = slot;
}

template <int MinCodeSize, bool Stepping>
inline void StoreString(EncoderState& state, int prefix, int index) {
  const int child = (prefix << MinCodeSize) | index;
  const int code = state.nextCode++;
  state.children[child] = static_cast<uint16_t>(code);
  state.childOfCode[code] = child;
  // A 1-bit picture takes its runs five pixels a step, not by the run table.
  if (Stepping) {
    NoteStepString(state, prefix, index, code);
  } else {
    NoteUniformString<MinCodeSize>(state, prefix, index, code);
  }
  // The strings (16·p, p) for p above 0 are the ones whose primary slot is 0.
  if (prefix == index << hashShift && index != 0) state.slotZeroTaken = true;
  if (child == 0 || state.followingSlots) PlaceInSlots(state, prefix, index);
}

// After a clear code: every colour's run is one pixel long, and no step from
// a root code takes a pixel.
void ResetRootTables(EncoderState& state) {
  std::fill(std::begin(state.longestUniform), std::end(state.longestUniform), 1);
  if (state.stepping) {
    for (int root = 0; root < state.clearCode; ++root) ResetSteps(state, root, 0, StepPatterns);
  }
}

void ResetStrings(EncoderState& state) {
  // Every entry made since the clear is found from its code.
  const bool hashedRuns = HashesRuns(state);
  for (int code = state.clearCode + 2; code < state.nextCode; ++code) {
    state.children[state.childOfCode[code]] = 0;
    if (hashedRuns && state.uniformLength[code] != 0) state.hashedRuns[state.runSlotOfCode[code]] = EmptyEntry;
  }
  state.nextCode = state.clearCode + 2;
  state.followingSlots = false;
  state.slotZeroTaken = false;
  state.zeroKeySlot = -1;
  ResetRootTables(state);
}

// A pixel that does not extend the current string: its code goes out and the
// extended string is stored, or the table is full and starts again.
template <int MinCodeSize, bool Stepping>
inline void EndString(EncoderState& state, OutputSink& sink, CodeStream& stream, int prefix,
                      int index) {
  EmitCode(state, sink, stream, prefix);
  if (state.nextCode < CodeLimit) {
    StoreString<MinCodeSize, Stepping>(state, prefix, index);
  } else {
    // The clear code goes out at the full width; the codes after it start
    // again at the first width.
    ResetStrings(state);
    PutCode(state, sink, stream, state.clearCode);
    stream.codeWidth = state.initialWidth;
    stream.maxCode = (1 << state.initialWidth) - 1;
  }
}

// How many of the count pixels from pixels on are index.
int RunLength(const uint8_t* pixels, int count, int index) {
  const uint64_t pattern = 0x0101010101010101u * static_cast<uint8_t>(index);
  int length = 0;
  for (; length + 8 <= count; length += 8) {
    uint64_t word;
    std::memcpy(&word, pixels + length, 8);
    // The first differing byte in memory ends the run.
    if (const uint64_t differing = word ^ pattern; differing != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return length + __builtin_clzll(differing) / 8;
#else
      return length + __builtin_ctzll(differing) / 8;
#endif
    }
  }
  while (length < count && pixels[length] == index) ++length;
  return length;
}

// Eight pixels of the colour: a run worth crossing at once. Shorter runs take
// the usual steps, which keeps this test's branch predictable on noisy pictures.
inline bool StartsRun(const uint8_t* pixels, int index) {
  uint64_t word;
  std::memcpy(&word, pixels, 8);
  return word == 0x0101010101010101u * static_cast<uint8_t>(index);
}

// The string is one colour repeated: the pixels of that colour that follow
// it from x on take it straight to the longest such string they reach. Gives
// the last pixel taken.
template <int MinCodeSize>
int CrossRun(EncoderState& state, const uint8_t* pixels, int x, int width, int& prefix) {
  const int colour = state.uniformColour[prefix];
  const int length = state.uniformLength[prefix];
  const int room = state.longestUniform[colour] - length;
  if (room <= 0 || x >= width || pixels[x] != colour) return x - 1;
  const int steps = std::min(room, RunLength(pixels + x, width - x, colour));
  prefix = RunCode<MinCodeSize>(state, colour, length + steps);
  state.runPixels += static_cast<uint64_t>(steps);
  return x + steps - 1;
}

// Eight bytes, the first in the top bits.
inline uint64_t BigEndianWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word;
#else
  return __builtin_bswap64(word);
#endif
}

// Row y from read, unless the encoding is to stop: the write function has
// refused (nothing more would reach it) or the row cannot be had.
inline ZelStatus NextRow(GifRowFn read, void* context, int y, uint8_t* buffer, const OutputSink& sink,
                         const uint8_t** row) {
  if (sink.writeFailed) return ZelWriteFailed;
  return read(context, y, buffer, row);
}

// The stream is copied in and out so that it stays in registers while the
// rows are encoded.
template <int MinCodeSize>
ZelStatus EncodeRows(EncoderState& state, OutputSink& sink, CodeStream& streamInOut, const GifRows& rows,
                     int& prefixInOut, const InterlacePass* passes, int passCount) {
  CodeStream stream = streamInOut;
  int prefix = prefixInOut;
  ZelStatus status = ZelOk;
  const int width = rows.width;
  for (int pass = 0; pass < passCount && status == ZelOk; ++pass) {
    for (int y = passes[pass].startRow; y < rows.height; y += passes[pass].rowStep) {
      const uint8_t* pixels = nullptr;
      status = NextRow(rows.read, rows.context, y, state.rowBuffer, sink, &pixels);
      if (status != ZelOk) break;
      int x = 0;
      if (prefix < 0) prefix = pixels[x++];  // a root code is its own colour index
      if (state.uniformLength[prefix] != 0) x = CrossRun<MinCodeSize>(state, pixels, x, width, prefix) + 1;
      for (; x < width; ++x) {
        const int index = pixels[x];
        const int extended = state.children[(prefix << MinCodeSize) | index];
        if (extended != 0) {
          prefix = extended;
          continue;
        }
        EndString<MinCodeSize, false>(state, sink, stream, prefix, index);
        prefix = index;
        if (x + 9 <= width && StartsRun(pixels + x + 1, index)) {
          x = CrossRun<MinCodeSize>(state, pixels, x + 1, width, prefix);
        }
      }
    }
  }
  streamInOut = stream;
  prefixInOut = prefix;
  return status;
}

// A 1-bit picture read from its packed rows, five pixels a step. The row's
// next pixels wait in a 64-bit window, the first in the top bit, so that a
// step's pattern is a shift of a register rather than two loads from the row
// (the step's table entry gives how far to move, and the next step waits for
// it). What it calls is inlined into it, so that the stream stays in
// registers across the string ends (9 % less time than with the compiler's
// own choice), and it is kept out of its caller, so that the other loops'
// code stays as it was.
[[gnu::flatten, gnu::noinline]] ZelStatus EncodeOneBitRows(EncoderState& state, OutputSink& sink,
                                                           CodeStream& streamInOut, const GifRows& rows,
                                                           int& prefixInOut, const InterlacePass* passes,
                                                           int passCount) {
  CodeStream stream = streamInOut;
  int prefix = prefixInOut;
  ZelStatus status = ZelOk;
  const int width = rows.width;
  const int packedBytes = (width + 7) / 8;
  uint64_t stepped = 0;  // kept out of the state while the loop runs
  for (int pass = 0; pass < passCount && status == ZelOk; ++pass) {
    for (int y = passes[pass].startRow; y < rows.height; y += passes[pass].rowStep) {
      const uint8_t* row = nullptr;
      status = NextRow(rows.readPacked, rows.context, y, state.rowBuffer, sink, &row);
      if (status != ZelOk) break;
      uint64_t window = 0;  // pixels from x on, the first in the top bit
      int held = 0;         // pixels counted in window; the bits below them are 0 or the row's next
      int nextByte = 0;     // the row's first byte not counted in window
      int x = 0;
      if (prefix < 0) {
        prefix = row[0] >> 7;  // a root code is its own colour index
        window = static_cast<uint64_t>(row[0]) << 57;
        held = 7;
        nextByte = 1;
        x = 1;
      }
      // A step looks at five pixels and may take one more.
      for (const int lastStep = width - StepPixels; x <= lastStep;) {
        if (held <= StepPixels) {
          if (nextByte + 8 <= packedBytes) {
            // Eight bytes at once; the whole ones that fit are counted, and
            // the next refill writes the same bits again over the rest.
            window |= BigEndianWord(row + nextByte) >> held;
            const int bytes = (63 - held) >> 3;
            nextByte += bytes;
            held += 8 * bytes;
          } else {
            for (; held <= 56 && nextByte < packedBytes; held += 8) {
              window |= static_cast<uint64_t>(row[nextByte++]) << (56 - held);
            }
          }
        }
        const int pattern = static_cast<int>(window >> (64 - StepPixels));
        const int entry = state.oneBitSteps[prefix][pattern];
        const int taken = entry >> StepShift;
        prefix = entry & (CodeLimit - 1);
        window <<= taken;
        held -= taken;
        x += taken;
        stepped += static_cast<uint64_t>(taken);
        if (taken == StepPixels) continue;
        const int index = static_cast<int>(window >> 63);
        window <<= 1;
        --held;
        ++x;
        EndString<2, true>(state, sink, stream, prefix, index);
        prefix = index;
      }
      for (; x < width; ++x) {
        const int index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        const int extended = state.children[(prefix << 2) | index];
        if (extended != 0) {
          prefix = extended;
          continue;
        }
        EndString<2, true>(state, sink, stream, prefix, index);
        prefix = index;
      }
    }
  }
  streamInOut = stream;
  prefixInOut = prefix;
  state.steppedPixels = stepped;
  return status;
}

// Leaves the string, run and step tables empty for the next image, however
// this one ends.
class TablesReset {
 public:
  explicit TablesReset(EncoderState& state) : state_(state) {}
  TablesReset(const TablesReset&) = delete;
  TablesReset& operator=(const TablesReset&) = delete;
  ~TablesReset() {
    ResetStrings(state_);
    // The run rows and the step table share their room with the hashed runs.
    if (!HashesRuns(state_)) std::fill(std::begin(state_.hashedRuns), std::end(state_.hashedRuns), EmptyEntry);
  }

 private:
  EncoderState& state_;
};

}  // namespace

ZelStatus EncodeImageData(EncoderState& state, const GifRows& rows, int minCodeSize, bool interlaced,
                          OutputSink& sink) {
  state.minCodeSize = minCodeSize;
  state.initialWidth = minCodeSize + 1;
  state.clearCode = 1 << minCodeSize;
  state.endCode = state.clearCode + 1;
  state.nextCode = state.clearCode + 2;
  state.followingSlots = false;
  state.slotZeroTaken = false;
  state.zeroKeySlot = -1;
  state.runPixels = 0;
  state.steppedPixels = 0;
  state.stepping = rows.readPacked != nullptr && minCodeSize == 2;
  const TablesReset reset(state);
  for (int root = 0; root < state.clearCode; ++root) {
    state.uniformLength[root] = 1;
    state.uniformColour[root] = static_cast<uint8_t>(root);
  }
  ResetRootTables(state);

  CodeStream stream{{0, 0, state.codeBytes}, state.initialWidth, (1 << state.initialWidth) - 1};
  EmitCode(state, sink, stream, state.clearCode);
  const InterlacePass* passes = interlaced ? InterlacedPasses : ProgressivePass;
  const int passCount = interlaced ? 4 : 1;
  int prefix = -1;
  ZelStatus status;
  if (state.stepping) {
    status = EncodeOneBitRows(state, sink, stream, rows, prefix, passes, passCount);
  } else {
    switch (minCodeSize) {
      case 2: status = EncodeRows<2>(state, sink, stream, rows, prefix, passes, passCount); break;
      case 3: status = EncodeRows<3>(state, sink, stream, rows, prefix, passes, passCount); break;
      case 4: status = EncodeRows<4>(state, sink, stream, rows, prefix, passes, passCount); break;
      case 5: status = EncodeRows<5>(state, sink, stream, rows, prefix, passes, passCount); break;
      case 6: status = EncodeRows<6>(state, sink, stream, rows, prefix, passes, passCount); break;
      case 7: status = EncodeRows<7>(state, sink, stream, rows, prefix, passes, passCount); break;
      default: status = EncodeRows<8>(state, sink, stream, rows, prefix, passes, passCount); break;
    }
  }
  if (status != ZelOk) return status;
  EmitCode(state, sink, stream, prefix);
  EmitCode(state, sink, stream, state.endCode);
  FinishCodeStream(state, sink, stream);
  return sink.writeFailed ? ZelWriteFailed : ZelOk;
}
