// Megapixels per second read by the picture reader (OpenBmpPicture, then
// every row top to bottom) for the kinds of BMP that cost the most per
// pixel: 24 bits, 16-bit bit fields, 32-bit bit fields with alpha, 64 bits,
// and RLE8; and the time to open and read a few bytes of RLE8 that claim
// 65535 x 65535 pixels (its row index only).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "reading/bmp_picture.h"

namespace {

constexpr int Side = 2048;

void Put(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Headers of a 124-byte info header with the given masks, then the rows.
std::vector<uint8_t> Headers(int width, int height, int bits, uint32_t compression,
                             const uint32_t (&masks)[4]) {
  std::vector<uint8_t> file(14 + 124 + (bits == 8 ? 1024 : 0), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put(file, 10, static_cast<uint32_t>(file.size()), 4);
  Put(file, 14, 124, 4);
  Put(file, 18, static_cast<uint32_t>(width), 4);
  Put(file, 22, static_cast<uint32_t>(height), 4);
  Put(file, 26, 1, 2);
  Put(file, 28, static_cast<uint32_t>(bits), 2);
  Put(file, 30, compression, 4);
  for (int c = 0; c < 4; ++c) Put(file, 54 + 4 * c, masks[c], 4);
  return file;
}

std::vector<uint8_t> Stored(int bits, uint32_t compression, const uint32_t (&masks)[4]) {
  std::vector<uint8_t> file = Headers(Side, Side, bits, compression, masks);
  const size_t stride = (static_cast<size_t>(Side) * bits + 31) / 32 * 4;
  uint32_t state = 1;
  for (size_t i = 0; i < stride * Side; ++i) {
    state = state * 1664525 + 1013904223;
    file.push_back(static_cast<uint8_t>(state >> 24));
  }
  return file;
}

// Runs of 1 to 16 pixels of one index, an end of line per row.
std::vector<uint8_t> RunLength() {
  std::vector<uint8_t> file = Headers(Side, Side, 8, 1, {0, 0, 0, 0});
  uint32_t state = 1;
  for (int y = 0; y < Side; ++y) {
    for (int x = 0; x < Side;) {
      state = state * 1664525 + 1013904223;
      const int run = std::min(Side - x, static_cast<int>(state >> 28) + 1);
      file.insert(file.end(), {static_cast<uint8_t>(run), static_cast<uint8_t>(state >> 16)});
      x += run;
    }
    file.insert(file.end(), {0, 0});
  }
  file.insert(file.end(), {0, 1});
  return file;
}

void ReadAll(benchmark::State& state, const std::vector<uint8_t>& file) {
  std::vector<uint8_t> row(4 * 65535);
  int64_t pixels = 0;
  for (auto _ : state) {
    BmpPicture picture;
    if (OpenBmpPicture(file.data(), file.size(), picture) != ZelOk) {
      state.SkipWithError("refused");
      return;
    }
    for (int y = 0; y < picture.height; ++y) ReadPictureRow(picture, y, row.data());
    benchmark::DoNotOptimize(row.data());
    pixels += int64_t{picture.width} * picture.height;
    ClosePicture(picture);
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_TwentyFourBits(benchmark::State& state) { ReadAll(state, Stored(24, 0, {0, 0, 0, 0})); }
void BM_BitFields565(benchmark::State& state) { ReadAll(state, Stored(16, 3, {0xF800, 0x07E0, 0x001F, 0})); }
void BM_BitFieldsArgb(benchmark::State& state) {
  ReadAll(state, Stored(32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
}
void BM_SixtyFourBits(benchmark::State& state) { ReadAll(state, Stored(64, 0, {0, 0, 0, 0})); }
void BM_RunLength8(benchmark::State& state) { ReadAll(state, RunLength()); }

void BM_RunLengthClaimingTheLargest(benchmark::State& state) {
  std::vector<uint8_t> file = Headers(65535, 65535, 8, 1, {0, 0, 0, 0});
  file.insert(file.end(), {0, 1});
  ReadAll(state, file);
}

BENCHMARK(BM_TwentyFourBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitFields565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitFieldsArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixtyFourBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLength8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLengthClaimingTheLargest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
