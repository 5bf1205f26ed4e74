/*
 * Encodes one frame's image data as lossy LZW, sharing the EncoderState tables with the exact
 * encoder. LossyEncoder's constructor sets the code constants and the packer. Start writes the
 * clear code. Row extends the current string through the children table, and EndString writes a
 * code and stores the longer string. Finish writes the last string, the end code and the remaining
 * sub-blocks. EncodeLossyImageData feeds the rows in pass order and stops at the first failed read
 * or write; the destructor then clears the stored strings.
 */
#include "writing/lossy_lzw_encoder.h"

#include <algorithm>
#include <cstring>

#include "writing/code_packer.h"
#include "writing/row_passes.h"

namespace {

struct Colour {
  int red;
  int green;
  int blue;
};

class LossyEncoder {
 public:
  LossyEncoder(EncoderState& state, int minCodeSize, const LossyColours& lossy, OutputSink& sink)
      : state_(state), sink_(sink), lossy_(lossy), budget_(LossyBudget(lossy.level)) {
    state_.minCodeSize = minCodeSize;
    state_.initialWidth = minCodeSize + 1;
    state_.clearCode = 1 << minCodeSize;
    state_.endCode = state_.clearCode + 1;
    state_.nextCode = state_.clearCode + 2;
    std::fill(state_.firstChild, state_.firstChild + state_.clearCode, 0);
    packer_ = {0, 0, state_.codeBytes};
    width_ = state_.initialWidth;
  }
  // Every string stored is forgotten, whatever ended the encoding.
  ~LossyEncoder() { ForgetStrings(); }

  void Start() { Emit(state_.clearCode); }

  void Row(const uint8_t* pixels, int32_t width) {
    // The error is carried only along a row: each row starts with none.
    Colour carried{0, 0, 0};
    for (int32_t x = 0; x < width; ++x) {
      const int index = pixels[x];
      // prefix_ lasts across rows, so a string may run from one row's end into the next; only the
      // first pixel of the image takes this path.
      if (prefix_ < 0) {
        prefix_ = index;
        continue;
      }
      const int base = prefix_ << state_.minCodeSize;
      if (index == lossy_.transparentIndex) {
        carried = {0, 0, 0};
        if (state_.children[base | index] != 0) {
          prefix_ = state_.children[base | index];
        } else {
          EndString(index);
        }
        continue;
      }
      const Colour own = ColourOf(index);
      const Colour wanted{own.red + carried.red, own.green + carried.green, own.blue + carried.blue};
      // With nothing carried, an exact continuation is taken without a search; otherwise even the
      // pixel's own index must win against the others.
      const int taken = (carried.red | carried.green | carried.blue) == 0 && state_.children[base | index] != 0
                            ? index
                            : NearestContinuation(prefix_, wanted);
      if (taken < 0) {
        EndString(index);  // written as itself: the error goes on unchanged
        continue;
      }
      const Colour written = ColourOf(taken);
      carried = {wanted.red - written.red, wanted.green - written.green, wanted.blue - written.blue};
      // taken came from prefix_'s child list or was found in children, so this code is never 0.
      prefix_ = state_.children[base | taken];
    }
  }

  void Finish() {
    Emit(prefix_);
    Emit(state_.endCode);
    WriteSubBlocks(state_.codeBytes, static_cast<size_t>(PackedEnd(packer_) - state_.codeBytes));
  }

 private:
  Colour ColourOf(int index) const {
    return {lossy_.colours->red[index] & 0xFF, lossy_.colours->green[index] & 0xFF,
            lossy_.colours->blue[index] & 0xFF};
  }

  // The index whose string goes on from the prefix and whose colour is
  // nearest wanted within the budget (ties to the lower index), or -1.
  int NearestContinuation(int prefix, const Colour& wanted) const {
    // Distance and index as one key: the least within the budget.
    uint64_t best = UINT64_MAX;
    for (int code = state_.firstChild[prefix]; code != 0; code = state_.nextSibling[code]) {
      // The low minCodeSize bits of a child number are the index that ends the string.
      const int index = state_.childOfCode[code] & (state_.clearCode - 1);
      if (index == lossy_.transparentIndex) continue;
      const Colour colour = ColourOf(index);
      const uint64_t distance =
          EyeDistanceOf(wanted.red - colour.red, wanted.green - colour.green, wanted.blue - colour.blue);
      // With the index in the low 8 bits, the least key has the least distance, then the lower
      // index. For example, distance 5 at index 3 gives 1283 and at index 1 gives 1281, so index 1
      // wins.
      if (distance <= budget_) best = std::min(best, distance << 8 | static_cast<uint64_t>(index));
    }
    return best == UINT64_MAX ? -1 : static_cast<int>(best & 0xFF);
  }

  // The current string's code goes out and the string one index longer is
  // stored, or the table is full and starts again; index begins the next.
  void EndString(int index) {
    Emit(prefix_);
    // Once nextCode reaches CodeLimit, nothing more is stored and the table starts again.
    if (state_.nextCode < CodeLimit) {
      const int child = (prefix_ << state_.minCodeSize) | index;
      const int code = state_.nextCode++;
      state_.children[child] = static_cast<uint16_t>(code);
      state_.childOfCode[code] = child;
      state_.firstChild[code] = 0;
      // The new code becomes the head of prefix_'s child list, which NearestContinuation walks.
      state_.nextSibling[code] = state_.firstChild[prefix_];
      state_.firstChild[prefix_] = static_cast<uint16_t>(code);
    } else {
      ForgetStrings();
      // Put, not Emit: the clear code goes out at the current width, and only then does the width
      // drop back.
      Put(state_.clearCode);
      width_ = state_.initialWidth;
    }
    prefix_ = index;
  }

  void ForgetStrings() {
    // Only entries made since the last clear are zeroed, found through childOfCode, so the
    // children table is never swept whole.
    for (int code = state_.clearCode + 2; code < state_.nextCode; ++code) {
      state_.children[state_.childOfCode[code]] = 0;
    }
    state_.nextCode = state_.clearCode + 2;
    std::fill(state_.firstChild, state_.firstChild + state_.clearCode, 0);
  }

  // A code at the current width, then a wider one once the next code to be
  // stored needs it.
  void Emit(int code) {
    Put(code);
    // For example, with minCodeSize 2 the width starts at 3. Once nextCode passes 7, the next
    // codes are 4 bits wide.
    if (state_.nextCode > (1 << width_) - 1 && width_ < MaxCodeWidth) ++width_;
  }

  void Put(int code) {
    PackCode(packer_, code, width_);
    if (packer_.out >= state_.codeBytes + CodeChunkSize) {
      WriteSubBlocks(state_.codeBytes, CodeChunkSize);
      const auto carried = static_cast<size_t>(packer_.out - (state_.codeBytes + CodeChunkSize));
      // carried + 1 also moves the byte that holds the pending bits, so the packer can go on
      // filling it.
      std::memmove(state_.codeBytes, state_.codeBytes + CodeChunkSize, carried + 1);
      packer_.out = state_.codeBytes + carried;
    }
  }

  void WriteSubBlocks(const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += SubBlockLimit) {
      const size_t blockSize = std::min<size_t>(SubBlockLimit, count - at);
      PutByte(sink_, static_cast<uint8_t>(blockSize));
      WriteBytes(sink_, bytes + at, blockSize);
    }
  }

  EncoderState& state_;
  OutputSink& sink_;
  const LossyColours& lossy_;
  const uint64_t budget_;
  CodePacker packer_{};
  int width_ = 0;
  int prefix_ = -1;
};

}  // namespace

ZelStatus EncodeLossyImageData(EncoderState& state, const GifRows& rows, int minCodeSize, bool interlaced,
                               const LossyColours& lossy, OutputSink& sink) {
  LossyEncoder encoder(state, minCodeSize, lossy, sink);
  encoder.Start();
  const InterlacePass* passes = interlaced ? InterlacedPasses : ProgressivePass;
  // Interlaced frames take four passes over the rows; others take one pass in order.
  const int passCount = interlaced ? 4 : 1;
  for (int pass = 0; pass < passCount; ++pass) {
    for (int32_t y = passes[pass].startRow; y < rows.height; y += passes[pass].rowStep) {
      const uint8_t* row = nullptr;
      const ZelStatus status = rows.read(rows.context, y, state.rowBuffer, &row);
      if (status != ZelOk) return status;
      encoder.Row(row, rows.width);
      // Checked after every row, so a refused write ends the encoding before more rows are read.
      if (sink.writeFailed) return ZelWriteFailed;
    }
  }
  encoder.Finish();
  return sink.writeFailed ? ZelWriteFailed : ZelOk;
}
