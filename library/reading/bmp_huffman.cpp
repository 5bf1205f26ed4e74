/*
 * Decodes the Huffman 1D pixel data of a 1-bit BMP. The white and black code lists become two
 * 8192-entry lookup tables at compile time, each keyed by the next 13 bits of the stream.
 * DecodeRow moves a BitReader past any end-of-line codes, then reads alternating white and black
 * runs until the row is width pixels wide. IndexFaxRows must run first: it decodes every row once,
 * writing no pixels, and records the bit where each row starts. ReadFaxRow can then decode any
 * single row on its own, and FreeFaxRows releases the recorded offsets.
 */
#include "reading/bmp_huffman.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// One code of a run-length list: its bit pattern and length, and the run of pixels it stands for.
struct FaxCode {
  uint16_t bits;   // the code, in its low length bits
  uint8_t length;  // 2 to 13 bits
  uint16_t run;    // pixels: 0 to 63 ends a run (terminating code), 64 to 2560 continues it (make-up code)
};

// The run-length codes of ITU-T T.4: terminating codes 0..63, make-up codes
// 64..1728, then the make-up codes 1792..2560 that both colours share.
constexpr FaxCode WhiteCodes[] = {
    {0b00110101, 8, 0}, {0b000111, 6, 1}, {0b0111, 4, 2}, {0b1000, 4, 3}, {0b1011, 4, 4}, {0b1100, 4, 5},
    {0b1110, 4, 6}, {0b1111, 4, 7}, {0b10011, 5, 8}, {0b10100, 5, 9}, {0b00111, 5, 10}, {0b01000, 5, 11},
    {0b001000, 6, 12}, {0b000011, 6, 13}, {0b110100, 6, 14}, {0b110101, 6, 15}, {0b101010, 6, 16},
    {0b101011, 6, 17}, {0b0100111, 7, 18}, {0b0001100, 7, 19}, {0b0001000, 7, 20}, {0b0010111, 7, 21},
    {0b0000011, 7, 22}, {0b0000100, 7, 23}, {0b0101000, 7, 24}, {0b0101011, 7, 25}, {0b0010011, 7, 26},
    {0b0100100, 7, 27}, {0b0011000, 7, 28}, {0b00000010, 8, 29}, {0b00000011, 8, 30}, {0b00011010, 8, 31},
    {0b00011011, 8, 32}, {0b00010010, 8, 33}, {0b00010011, 8, 34}, {0b00010100, 8, 35}, {0b00010101, 8, 36},
    {0b00010110, 8, 37}, {0b00010111, 8, 38}, {0b00101000, 8, 39}, {0b00101001, 8, 40}, {0b00101010, 8, 41},
    {0b00101011, 8, 42}, {0b00101100, 8, 43}, {0b00101101, 8, 44}, {0b00000100, 8, 45}, {0b00000101, 8, 46},
    {0b00001010, 8, 47}, {0b00001011, 8, 48}, {0b01010010, 8, 49}, {0b01010011, 8, 50}, {0b01010100, 8, 51},
    {0b01010101, 8, 52}, {0b00100100, 8, 53}, {0b00100101, 8, 54}, {0b01011000, 8, 55}, {0b01011001, 8, 56},
    {0b01011010, 8, 57}, {0b01011011, 8, 58}, {0b01001010, 8, 59}, {0b01001011, 8, 60}, {0b00110010, 8, 61},
    {0b00110011, 8, 62}, {0b00110100, 8, 63}, {0b11011, 5, 64}, {0b10010, 5, 128}, {0b010111, 6, 192},
    {0b0110111, 7, 256}, {0b00110110, 8, 320}, {0b00110111, 8, 384}, {0b01100100, 8, 448},
    {0b01100101, 8, 512}, {0b01101000, 8, 576}, {0b01100111, 8, 640}, {0b011001100, 9, 704},
    {0b011001101, 9, 768}, {0b011010010, 9, 832}, {0b011010011, 9, 896}, {0b011010100, 9, 960},
    {0b011010101, 9, 1024}, {0b011010110, 9, 1088}, {0b011010111, 9, 1152}, {0b011011000, 9, 1216},
    {0b011011001, 9, 1280}, {0b011011010, 9, 1344}, {0b011011011, 9, 1408}, {0b010011000, 9, 1472},
    {0b010011001, 9, 1536}, {0b010011010, 9, 1600}, {0b011000, 6, 1664}, {0b010011011, 9, 1728},
    {0b00000001000, 11, 1792}, {0b00000001100, 11, 1856}, {0b00000001101, 11, 1920},
    {0b000000010010, 12, 1984}, {0b000000010011, 12, 2048}, {0b000000010100, 12, 2112},
    {0b000000010101, 12, 2176}, {0b000000010110, 12, 2240}, {0b000000010111, 12, 2304},
    {0b000000011100, 12, 2368}, {0b000000011101, 12, 2432}, {0b000000011110, 12, 2496},
    {0b000000011111, 12, 2560},
};
constexpr FaxCode BlackCodes[] = {
    {0b0000110111, 10, 0}, {0b010, 3, 1}, {0b11, 2, 2}, {0b10, 2, 3}, {0b011, 3, 4}, {0b0011, 4, 5},
    {0b0010, 4, 6}, {0b00011, 5, 7}, {0b000101, 6, 8}, {0b000100, 6, 9}, {0b0000100, 7, 10},
    {0b0000101, 7, 11}, {0b0000111, 7, 12}, {0b00000100, 8, 13}, {0b00000111, 8, 14}, {0b000011000, 9, 15},
    {0b0000010111, 10, 16}, {0b0000011000, 10, 17}, {0b0000001000, 10, 18}, {0b00001100111, 11, 19},
    {0b00001101000, 11, 20}, {0b00001101100, 11, 21}, {0b00000110111, 11, 22}, {0b00000101000, 11, 23},
    {0b00000010111, 11, 24}, {0b00000011000, 11, 25}, {0b000011001010, 12, 26}, {0b000011001011, 12, 27},
    {0b000011001100, 12, 28}, {0b000011001101, 12, 29}, {0b000001101000, 12, 30}, {0b000001101001, 12, 31},
    {0b000001101010, 12, 32}, {0b000001101011, 12, 33}, {0b000011010010, 12, 34}, {0b000011010011, 12, 35},
    {0b000011010100, 12, 36}, {0b000011010101, 12, 37}, {0b000011010110, 12, 38}, {0b000011010111, 12, 39},
    {0b000001101100, 12, 40}, {0b000001101101, 12, 41}, {0b000011011010, 12, 42}, {0b000011011011, 12, 43},
    {0b000001010100, 12, 44}, {0b000001010101, 12, 45}, {0b000001010110, 12, 46}, {0b000001010111, 12, 47},
    {0b000001100100, 12, 48}, {0b000001100101, 12, 49}, {0b000001010010, 12, 50}, {0b000001010011, 12, 51},
    {0b000000100100, 12, 52}, {0b000000110111, 12, 53}, {0b000000111000, 12, 54}, {0b000000100111, 12, 55},
    {0b000000101000, 12, 56}, {0b000001011000, 12, 57}, {0b000001011001, 12, 58}, {0b000000101011, 12, 59},
    {0b000000101100, 12, 60}, {0b000001011010, 12, 61}, {0b000001100110, 12, 62}, {0b000001100111, 12, 63},
    {0b0000001111, 10, 64}, {0b000011001000, 12, 128}, {0b000011001001, 12, 192}, {0b000001011011, 12, 256},
    {0b000000110011, 12, 320}, {0b000000110100, 12, 384}, {0b000000110101, 12, 448},
    {0b0000001101100, 13, 512}, {0b0000001101101, 13, 576}, {0b0000001001010, 13, 640},
    {0b0000001001011, 13, 704}, {0b0000001001100, 13, 768}, {0b0000001001101, 13, 832},
    {0b0000001110010, 13, 896}, {0b0000001110011, 13, 960}, {0b0000001110100, 13, 1024},
    {0b0000001110101, 13, 1088}, {0b0000001110110, 13, 1152}, {0b0000001110111, 13, 1216},
    {0b0000001010010, 13, 1280}, {0b0000001010011, 13, 1344}, {0b0000001010100, 13, 1408},
    {0b0000001010101, 13, 1472}, {0b0000001011010, 13, 1536}, {0b0000001011011, 13, 1600},
    {0b0000001100100, 13, 1664}, {0b0000001100101, 13, 1728}, {0b00000001000, 11, 1792},
    {0b00000001100, 11, 1856}, {0b00000001101, 11, 1920}, {0b000000010010, 12, 1984},
    {0b000000010011, 12, 2048}, {0b000000010100, 12, 2112}, {0b000000010101, 12, 2176},
    {0b000000010110, 12, 2240}, {0b000000010111, 12, 2304}, {0b000000011100, 12, 2368},
    {0b000000011101, 12, 2432}, {0b000000011110, 12, 2496}, {0b000000011111, 12, 2560},
};

// The longest code in either list, which is the width of the lookup window (2^13 = 8192 entries).
constexpr int LongestCode = 13;
// Runs of this value or more come from make-up codes, and a terminating code must follow them.
constexpr int MakeUpStart = 64;
// An end-of-line code is 000000000001, after any number of fill zeros; no run code starts with 11 zeros.
constexpr int EndOfLineZeros = 11;

// A decoded code: its run, and the number of bits to step past it.
struct CodeEntry {
  uint16_t run;
  uint8_t length;  // 0: no code starts with these bits
};
using CodeTable = std::array<CodeEntry, 1 << LongestCode>;

// Every 13-bit window to the code it starts with.
template <size_t Count>
constexpr CodeTable TableOf(const FaxCode (&codes)[Count]) {
  CodeTable table{};
  for (const FaxCode& code : codes) {
    // A code of length L is the top L bits of 2^(13-L) windows. For example, a 4-bit code leaves 9
    // spare bits and fills 512 entries.
    const int spare = LongestCode - code.length;
    for (int tail = 0; tail < (1 << spare); ++tail) {
      table[(code.bits << spare) | tail] = CodeEntry{code.run, code.length};
    }
  }
  // Entries no code fills keep length 0, which DecodeRow treats as an invalid code.
  return table;
}

constexpr CodeTable WhiteTable = TableOf(WhiteCodes);
constexpr CodeTable BlackTable = TableOf(BlackCodes);

// Reads bits most significant first, from bit position of a buffer of bitCount bits.
struct BitReader {
  const uint8_t* bytes;
  uint64_t bitCount;
  uint64_t position;

  // Reads bit at of the buffer: bit 0 is the top bit of byte 0. It does no bounds check, so
  // callers keep at below bitCount.
  int Bit(uint64_t at) const { return (bytes[at >> 3] >> (7 - (at & 7))) & 1; }
  // The next LongestCode bits, zeros past the end.
  uint32_t Peek() const {
    // Bits past the end read as 0, so a window near the end can match a code on padding alone;
    // DecodeRow rejects such a match.
    uint32_t window = 0;
    for (int i = 0; i < LongestCode; ++i) {
      const uint64_t at = position + i;
      window = (window << 1) | (at < bitCount ? Bit(at) : 0);
    }
    return window;
  }
};

// Decodes one row from reader's position, into row when not null. Gives
// false when the row does not end well: a code that is not valid, or the
// end of the stream.
bool DecodeRow(BitReader& reader, int32_t width, uint8_t* row) {
  // End-of-line codes before the row: their fill zeros, then the 1.
  while ((reader.Peek() >> (LongestCode - EndOfLineZeros)) == 0) {
    while (reader.position < reader.bitCount && reader.Bit(reader.position) == 0) ++reader.position;
    // The stream ended inside the fill zeros, before the 1 that closes an end-of-line code.
    if (reader.position == reader.bitCount) return false;
    // Steps past that closing 1. A stream that has run out peeks as all zeros, so the loop comes
    // back here and returns false.
    ++reader.position;
  }
  int32_t x = 0;
  bool white = true;
  while (x < width) {
    // Make-up codes add up until a terminating code ends the run. For example, 1728 then 20 gives
    // 1748.
    int64_t run = 0;
    for (;;) {
      const CodeEntry entry = (white ? WhiteTable : BlackTable)[reader.Peek()];
      // Fails on a bit pattern that starts no code, or on a code that would need bits past the
      // stream's end.
      if (entry.length == 0 || reader.position + entry.length > reader.bitCount) return false;
      reader.position += entry.length;
      run += entry.run;
      if (entry.run < MakeUpStart) break;
    }
    // Clips a run that passes the row's end. With width 100, x 90 and run 30, end is 100 and the
    // row is finished. A run of 0 only swaps the colour, which is how a row starts with black.
    const int64_t end = std::min<int64_t>(width, x + run);
    if (row != nullptr) {
      std::memset(row + x, white ? FaxWhiteIndex : FaxBlackIndex, static_cast<size_t>(end - x));
    }
    // end never exceeds width, so the cast cannot lose bits.
    x = static_cast<int32_t>(end);
    white = !white;
  }
  return true;
}

}  // namespace

ZelStatus IndexFaxRows(const uint8_t* stream, size_t streamSize, int32_t width, int32_t rowCount,
                       FaxRows& rows) {
  // Resets rows before allocating, so starts is null and rowsFound is 0 if the allocation fails.
  rows = FaxRows{stream, streamSize, width, rowCount, nullptr, 0};
  rows.starts = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * static_cast<size_t>(rowCount)));
  if (rows.starts == nullptr) return ZelOutOfMemory;
  BitReader reader{stream, uint64_t{streamSize} * 8, 0};
  // With no stream, every row is marked NoFaxCodes.
  bool more = stream != nullptr;
  for (int32_t r = 0; r < rowCount; ++r) {
    // A row that fails keeps its start, so ReadFaxRow still decodes it up to the bad code. Every
    // row after it is marked NoFaxCodes.
    rows.starts[r] = more ? reader.position : NoFaxCodes;
    if (more) more = DecodeRow(reader, width, nullptr);
    // Counts only rows that decode whole, and only while every row below them has too.
    if (more) rows.rowsFound = r + 1;
  }
  return ZelOk;
}

void ReadFaxRow(const FaxRows& rows, int32_t fileRow, uint8_t* row) {
  // Zeroing first makes the pixels past a failure white (index 0), because DecodeRow writes only
  // the runs it completed.
  std::memset(row, 0, static_cast<size_t>(rows.width));
  // fileRow is expected to be in 0..rowCount-1, counted from the bottom.
  if (rows.starts[fileRow] == NoFaxCodes) return;
  BitReader reader{rows.stream, uint64_t{rows.streamSize} * 8, rows.starts[fileRow]};
  // The result is ignored: a row that fails partway keeps the runs it decoded.
  DecodeRow(reader, rows.width, row);
}

void FreeFaxRows(FaxRows& rows) {
  // Clearing the pointer turns a second call into a free of nullptr, which does nothing.
  std::free(rows.starts);
  rows.starts = nullptr;
}
