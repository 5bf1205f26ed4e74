// The GIF image data: a picture's rows in GIF row order, compressed by
// variable-width LZW and written as data sub-blocks.
//
// The code stream is the one a 5003-slot open-addressing string table gives
// (keys (index << 12) + prefix, primary slot (index << 4) XOR prefix, probe
// step 5003 - slot). Only its decisions show in the file, so the strings are
// kept in a table indexed directly by (prefix, index); the hash table is
// followed only where it departs from plain LZW: a stored key 0 ends a probe
// as an empty slot does, so the string "index 0 after root 0" is lost when a
// later insertion stops on its slot. That string sits outside slot 0 only
// when slot 0 was taken first, and then the table's slots are replayed and
// followed until the next clear code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap_to_gif.h"
#include "writing/code_packer.h"
#include "writing/gif_picture.h"
#include "writing/hashed_strings.h"
#include "writing/output_sink.h"

constexpr int MaxCodeWidth = 12;                // widest code; also the index shift in a key
constexpr int CodeLimit = 1 << MaxCodeWidth;    // no code is assigned from here on; maxCode at width 12
constexpr int HashTableSize = 5003;             // slots of the table whose decisions the file shows
constexpr int SubBlockLimit = 254;              // bytes in every data sub-block but the last

// 8 minus the doublings that take the table size to 65536 or more.
constexpr int HashShiftFor(int tableSize) {
  int doublings = 0;
  for (long size = tableSize; size < 65536; size *= 2) ++doublings;
  return 8 - doublings;
}
constexpr int hashShift = HashShiftFor(HashTableSize);
static_assert(hashShift == 4, "the primary slot must stay below 4096");

// Code bytes gathered before they are written as whole sub-blocks.
constexpr size_t CodeChunkSize = SubBlockLimit * 64;

constexpr int MaxMinCodeSize = 8;
constexpr int DirectRunCodeSize = 4;   // runs in rows of 16 (128 KiB) up to here, hashed above
constexpr int RunColourBits = 8;       // a hashed run's child number: length above colour

struct EncoderState {
  // children[(prefix << minCodeSize) | index]: code of that string, 0 if none.
  // First, so that it is one 2 MiB page of its own in a block that starts at
  // one (as the library's blocks do on Linux).
  uint16_t children[CodeLimit << MaxMinCodeSize];

  int32_t minCodeSize;    // 2 to 8
  int32_t initialWidth;   // code width at the start and after every clear code
  int32_t clearCode;
  int32_t endCode;
  int32_t nextCode;       // next code to assign, clearCode + 2 to CodeLimit

  uint8_t codeBytes[CodeChunkSize + PackerOverrun];  // packed codes not yet written as sub-blocks

  int32_t childOfCode[CodeLimit];  // the children entry each assigned code sits in

  // Strings of one colour repeated, for crossing runs at once: the string of
  // colour c repeated k times is kept for k up to longestUniform[c] (they are
  // stored shortest first, so all of them exist), as runCodes[(k <<
  // minCodeSize) | c] up to DirectRunCodeSize and as a hashed entry for the
  // child number (k << RunColourBits) | c above it.
  uint16_t longestUniform[MaxColourCount];
  uint16_t uniformLength[CodeLimit];  // k for such a string's code, 0 for other strings
  uint8_t uniformColour[CodeLimit];
  uint16_t runSlotOfCode[CodeLimit];  // where a hashed run entry is, to clear it
  uint64_t runPixels;     // pixels crossed by those steps in the last image

  // 1-bit pictures go up to five pixels a step instead of crossing runs:
  // oneBitSteps[code][pattern], for the next five pixels with the first in
  // bit 4, is the string those pixels lead to from code (low 12 bits) and
  // how many of them it takes.
  union {
    uint16_t runCodes[CodeLimit << DirectRunCodeSize];
    uint32_t hashedRuns[HashedSlotCount];
    uint16_t oneBitSteps[CodeLimit][32];
  };
  bool stepping;          // oneBitSteps is kept up to date (a 1-bit picture)
  uint64_t steppedPixels; // pixels taken five at a time in the last image

  // The hash table's occupancy, followed only while the key-0 string can be lost.
  bool followingSlots;
  bool slotZeroTaken;     // a string other than key 0 has slot 0 as its primary slot
  int32_t zeroKeySlot;    // slot of the key-0 string while followed, or -1
  int32_t slotKeys[HashTableSize];

  uint8_t rowBuffer[RowBufferSize];

  // Lossy LZW only (writing/lossy_lzw_encoder.h): each string's continuations
  // as a list, the latest first; 0 ends it.
  uint16_t firstChild[CodeLimit];
  uint16_t nextSibling[CodeLimit];
};

// Writes the image data sub-blocks (not the terminator) of rows, top row
// first or interlaced. Pixel values must be below 1 << minCodeSize. Gives
// ZelOk; the status of a row function that failed; or ZelWriteFailed once
// the sink's write function refused. Either failure stops the encoding at
// once. state needs no preparation and is left ready for reuse however the
// encoding ends; a freshly zeroed one is ready too.
ZelStatus EncodeImageData(EncoderState& state, const GifRows& rows, int minCodeSize, bool interlaced,
                          OutputSink& sink);
