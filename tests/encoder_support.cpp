/*
 * Test helpers that run the library's GIF encoder and the literal reference encoder on the same
 * top-down index list, so their bytes can be compared. EncodeWithLibrary packs the indices into
 * bottom-up DIB rows of 8 or 1 bits. It then encodes them through a buffered writer sink whose
 * write function, AppendToVector, gathers the output bytes in a vector. EncodeLiterally hands the
 * same indices to the reference by (x, y). Noise makes seeded uniform indices.
 */
#include "encoder_support.h"

#include <memory>
#include <random>


// This is the write function for WriterSink and ZelEncodeGifTo; vector is the context pointer they
// pass through. It always returns 0.
int ZELLIB_CALL AppendToVector(void* vector, const unsigned char* bytes, size_t count) {
  auto& gathered = *static_cast<std::vector<uint8_t>*>(vector);
  gathered.insert(gathered.end(), bytes, bytes + count);
  return 0;
}

std::vector<uint8_t> EncodeWithLibrary(int minCodeSize, int width, int height, bool interlaced,
                                       const std::vector<int>& indices, uint64_t* fastPixels,
                                       bool oneBit, EncoderState* state) {
  // Bottom-up rows, as a DIB holds them: one byte per pixel, or one bit.
  const int bits = oneBit ? 1 : 8;
  // For example, 10 one-bit pixels give (10+31)/32·4 = 4 bytes, and 333 eight-bit pixels give 336
  // bytes.
  const int stride = (width * bits + 31) / 32 * 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    // Top-down row y is stored at height-1-y. Because the buffer starts zeroed, the OR below only
    // sets bits.
    uint8_t* row = &pixels[static_cast<size_t>(height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      const int index = indices[static_cast<size_t>(y) * width + x];
      if (oneBit) {
        // Pixel 0 of a byte sits in bit 7.
        row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
      } else {
        row[x] = static_cast<uint8_t>(index);
      }
    }
  }
  DibSource dib{width, height, bits, stride, pixels.data()};
  std::unique_ptr<EncoderState> fresh;
  // When no state is given, a fresh one is owned here until return, so state->runPixels can still
  // be read below.
  if (state == nullptr) {
    fresh = std::make_unique<EncoderState>();
    state = fresh.get();
  }
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(SinkBufferSize);
  OutputSink sink = WriterSink(AppendToVector, &bytes, buffer.data());
  // Neither a DIB's rows nor the vector refuse; were they to, no bytes compare equal.
  if (EncodeImageData(*state, StoredRows(dib), minCodeSize, interlaced, sink) != ZelOk || !FlushSink(sink)) {
    bytes.clear();
  }
  // This is the number of pixels the encoder took more than one at a time.
  if (fastPixels != nullptr) *fastPixels = state->runPixels + state->steppedPixels;
  return bytes;
}

std::vector<uint8_t> EncodeLiterally(int minCodeSize, int width, int height, bool interlaced,
                                     const std::vector<int>& indices,
                                     literal::EncodingCounts* counts) {
  return literal::EncodeImageData(
      width, height, interlaced, minCodeSize,
      [&](int x, int y) { return indices[static_cast<size_t>(y) * width + x]; }, counts);
}

std::vector<int> Noise(size_t count, int colourCount, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int> indices(count);
  for (int& index : indices) index = static_cast<int>(random() % static_cast<uint32_t>(colourCount));
  return indices;
}
