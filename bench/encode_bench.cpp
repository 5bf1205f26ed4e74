// Megapixels per second on large images, side by side in one run: the
// reference that follows the definition literally (one fetch per pixel, the
// 5003-slot hash table), the library's image-data encoder, the whole GIF in
// memory through ZelEncodeGif, Debian's cgif on the same indices, whole
// conversions through the export written to /dev/null, and ZELCONV as a
// process converting the same picture from a BMP file.
#include <benchmark/benchmark.h>
#include <cgif.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "literal_encoder.h"
#include "api/row_sources.h"
#include "writing/lzw_encoder.h"

namespace {

// A DIB in memory: header holds the 40-byte info header and its colour table, and pixels holds the
// rows, each padded to stride bytes.
struct BenchDib {
  int width, height, bitsPerPixel, stride;
  std::vector<uint8_t> header;
  std::vector<uint8_t> pixels;
};

BenchDib MakeDib(int width, int height, int bitsPerPixel) {
  // The row's bits are rounded up to a multiple of 32 and given in bytes: 4096 pixels at 4 bits
  // need (16384 + 31) / 32 × 4 = 2048 bytes.
  BenchDib dib{width, height, bitsPerPixel, (width * bitsPerPixel + 31) / 32 * 4, {}, {}};
  // There is one 4-byte colour table entry per possible index: 40 + 1024 = 1064 bytes at 8 bits.
  dib.header.assign(40 + 4 * (size_t{1} << bitsPerPixel), 0);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) dib.header[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  // A positive height, the BMP convention for rows stored bottom first. Compression stays 0,
  // uncompressed.
  put32(8, static_cast<uint32_t>(height));
  dib.header[12] = 1;
  dib.header[14] = static_cast<uint8_t>(bitsPerPixel);
  for (size_t i = 0; i < (size_t{1} << bitsPerPixel); ++i) {
    // Entries are in the BMP's blue, green, red, reserved order. The i × 7 for red wraps modulo
    // 256.
    dib.header[40 + 4 * i] = static_cast<uint8_t>(i);
    dib.header[41 + 4 * i] = static_cast<uint8_t>(255 - i);
    dib.header[42 + 4 * i] = static_cast<uint8_t>(i * 7);
  }
  // The rows start at zero because SetPixel ORs the index in.
  dib.pixels.assign(static_cast<size_t>(dib.stride) * height, 0);
  return dib;
}

void SetPixel(BenchDib& dib, int x, int y, int level) {
  // Pixels are packed from each byte's high bits down. At 4 bits, x = 3 is bit 12: byte 1, shifted
  // by 8 − 4 − 4 = 0, the low nibble. level must be below 2^bits, and a pixel must be set only
  // once.
  const int bit = x * dib.bitsPerPixel;
  dib.pixels[static_cast<size_t>(y) * dib.stride + bit / 8] |=
      static_cast<uint8_t>(level << (8 - dib.bitsPerPixel - bit % 8));
}

// Smooth waves plus noise, quantised with error diffusion along each row:
// the short, varied strings of a dithered photograph.
BenchDib PhotoLike(int width, int height, int bitsPerPixel) {
  BenchDib dib = MakeDib(width, height, bitsPerPixel);
  const int levels = 1 << bitsPerPixel;
  // A fixed seed makes the same picture on every run.
  std::mt19937 random(4242);
  std::normal_distribution<double> noise(0.0, 0.02);
  for (int y = 0; y < height; ++y) {
    double error = 0;
    for (int x = 0; x < width; ++x) {
      const double value = 0.5 + 0.25 * std::sin(x * 0.013 + std::cos(y * 0.007) * 3) +
                           0.2 * std::cos((x + y) * 0.004) + noise(random);
      const double wanted = std::fmin(std::fmax(value, 0.0), 1.0) * (levels - 1) + error;
      const int level = std::min(levels - 1, std::max(0, static_cast<int>(std::lround(wanted))));
      // The rounding error is carried to the next pixel and reset at each row. At 1 bit, 0.3
      // becomes level 0 with 0.3 carried, and the next 0.3 becomes 0.6, level 1, with −0.4
      // carried.
      error = wanted - level;
      SetPixel(dib, x, y, level);
    }
  }
  return dib;
}

// Large areas of one colour with sharp edges, like a drawing.
BenchDib Flat(int width, int height) {
  BenchDib dib = MakeDib(width, height, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The colour is a mix of blocks 97 × 61 and diagonal bands 400 wide. For x = 500, y = 0 it
      // is 5 × 31 + 0 + 1 × 7 = 162.
      const int cell = (x / 97) * 31 + (y / 61) * 17 + ((x + 2 * y) / 400) * 7;
      SetPixel(dib, x, y, cell % 256);
    }
  }
  return dib;
}

const BenchDib& Image(int kind) {
  // All four pictures are built together on the first call, whichever kind is asked for, and are
  // then shared by every benchmark. Their order matches the argument of Images.
  static const BenchDib images[4] = {PhotoLike(4096, 4096, 8), Flat(4096, 4096),
                                     PhotoLike(4096, 4096, 4), PhotoLike(8192, 8192, 1)};
  return images[kind];
}

void CountPixels(benchmark::State& state, const BenchDib& dib) {
  // The pixels of every iteration are counted as a rate, which the benchmark divides by the time
  // taken: megapixels a second.
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(dib.width) * dib.height / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void LiteralEncoder(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  const auto fetch = [&](int x, int y) {
    return literal::ReadDibPixel(dib.pixels.data(), dib.height, dib.bitsPerPixel, dib.stride, x, y);
  };
  // The GIF minimum code size is never below 2, so 1-bit pictures use 2.
  const int minCodeSize = dib.bitsPerPixel < 2 ? 2 : dib.bitsPerPixel;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        literal::EncodeImageData(dib.width, dib.height, false, minCodeSize, fetch).size());
  }
  CountPixels(state, dib);
}

// A write function that only counts what it is given.
int CountBytes(void* total, const unsigned char* /*bytes*/, size_t count) {
  *static_cast<size_t*>(total) += count;
  return 0;
}

void LibraryEncoder(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  DibSource source{dib.width, dib.height, dib.bitsPerPixel, dib.stride, dib.pixels.data()};
  const GifRows rows = StoredRows(source);
  const int minCodeSize = dib.bitsPerPixel < 2 ? 2 : dib.bitsPerPixel;
  // The encoder and buffer are made once, outside the timed loop, so their allocation is not
  // timed.
  auto encoder = std::make_unique<EncoderState>();
  std::vector<uint8_t> buffer(SinkBufferSize);
  for (auto _ : state) {
    size_t size = 0;
    OutputSink sink = WriterSink(CountBytes, &size, buffer.data());
    EncodeImageData(*encoder, rows, minCodeSize, false, sink);
    FlushSink(sink);
    benchmark::DoNotOptimize(size);
  }
  CountPixels(state, dib);
}

void ZelEncodeGifInMemory(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    unsigned char* gif = nullptr;
    size_t size = 0;
    // With options nullptr. Freeing the GIF inside the loop counts its allocation in each
    // iteration.
    ZelEncodeGif(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(), nullptr,
                 &gif, &size);
    benchmark::DoNotOptimize(size);
    ZelFreeGif(gif);
  }
  CountPixels(state, dib);
}

// The same GIF handed to a write function that drops it: the encoding
// without the cost of keeping the bytes.
void ZelEncodeGifToDiscard(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    size_t size = 0;
    ZelEncodeGifTo(dib.header.data(), dib.header.size(), dib.pixels.data(), dib.pixels.size(), nullptr,
                   CountBytes, &size);
    benchmark::DoNotOptimize(size);
  }
  CountPixels(state, dib);
}

// One index per byte, top row first, as cgif takes them.
std::vector<uint8_t> TopDownIndices(const BenchDib& dib) {
  // One byte per index even for 1- and 4-bit pictures: the 8192 × 8192 picture takes 64 MiB.
  std::vector<uint8_t> indices(static_cast<size_t>(dib.width) * dib.height);
  for (int y = 0; y < dib.height; ++y) {
    for (int x = 0; x < dib.width; ++x) {
      indices[static_cast<size_t>(y) * dib.width + x] = static_cast<uint8_t>(
          literal::ReadDibPixel(dib.pixels.data(), dib.height, dib.bitsPerPixel, dib.stride, x, y));
    }
  }
  return indices;
}

int AppendBytes(void* context, const uint8_t* bytes, size_t count) {
  static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(),
                                                      bytes, bytes + count);
  return 0;
}

void Cgif(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  std::vector<uint8_t> indices = TopDownIndices(dib);
  // Three bytes per entry, with values that wrap. Only the entry count matters to the encoder.
  std::vector<uint8_t> palette(3 * (size_t{1} << dib.bitsPerPixel));
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5);
  for (auto _ : state) {
    // A new vector for each iteration, so its growth in AppendBytes is timed.
    std::vector<uint8_t> gif;
    CGIF_Config config{};
    config.pGlobalPalette = palette.data();
    config.numGlobalPaletteEntries = static_cast<uint16_t>(palette.size() / 3);
    config.width = static_cast<uint16_t>(dib.width);
    // The width and height must fit in 16 bits. The largest here, 8192, does.
    config.height = static_cast<uint16_t>(dib.height);
    config.pWriteFn = AppendBytes;
    config.pContext = &gif;
    CGIF* writer = cgif_newgif(&config);
    CGIF_FrameConfig frame{};
    frame.pImageData = indices.data();
    cgif_addframe(writer, &frame);
    cgif_close(writer);
    benchmark::DoNotOptimize(gif.size());
  }
  CountPixels(state, dib);
}

// The picture as a BMP file on disk, written once per image.
std::string BmpFileOf(int kind) {
  const BenchDib& dib = Image(kind);
  const std::string path = "/tmp/zellib-bench-" + std::to_string(kind) + ".bmp";
  // The 14-byte file header: "BM", a size left 0, reserved zeros, then bfOffBits at byte 10.
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  // The rows follow both headers: 14 + 1064 = 1078 at 8 bits.
  const uint32_t offset = static_cast<uint32_t>(14 + dib.header.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  file.insert(file.end(), dib.header.begin(), dib.header.end());
  file.insert(file.end(), dib.pixels.begin(), dib.pixels.end());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  return path;
}

void ZelconvProcess(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  const std::string bmp = BmpFileOf(static_cast<int>(state.range(0)));
  const std::string gif = bmp + ".gif";
  char* arguments[] = {const_cast<char*>(ZELCONV_PATH), const_cast<char*>(bmp.c_str()),
                       const_cast<char*>(gif.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null, so its printing does not mix with the results.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t child;
    int status = 0;
    // A raw wait status of 0 means only a normal exit with code 0. Death by a signal is not 0, so
    // it also fails the run.
    if (posix_spawn(&child, ZELCONV_PATH, &actions, nullptr, arguments, environ) != 0 ||
        waitpid(child, &status, 0) < 0 || status != 0) {
      state.SkipWithError("ZELCONV failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  // The BMP is written again for each run of this benchmark, and both files are removed after it.
  std::remove(bmp.c_str());
  std::remove(gif.c_str());
  CountPixels(state, dib);
}

void WholeConversion(benchmark::State& state) {
  const BenchDib& dib = Image(static_cast<int>(state.range(0)));
  const int interlaced = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // The interlaced flag comes from the second argument.
    ConvertBitmapToGIFEx2("/dev/null", dib.header.data(), dib.pixels.data(), 0, 0, interlaced);
  }
  CountPixels(state, dib);
}

void Images(benchmark::internal::Benchmark* bench) {
  bench->ArgName("image");  // 0 photo 8-bit, 1 flat 8-bit, 2 dithered 4-bit, 3 dithered 1-bit
  // One benchmark per picture kind.
  for (int kind = 0; kind < 4; ++kind) bench->Arg(kind);
  bench->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(LiteralEncoder)->Apply(Images);
BENCHMARK(LibraryEncoder)->Apply(Images);
BENCHMARK(ZelEncodeGifInMemory)->Apply(Images);
BENCHMARK(ZelEncodeGifToDiscard)->Apply(Images);
BENCHMARK(Cgif)->Apply(Images);
// The work happens in the child process, which this process's CPU time does not include, so wall
// time is measured.
BENCHMARK(ZelconvProcess)->Apply(Images)->UseRealTime();
// Every picture with and without interlacing: 4 × 2 = 8 runs.
BENCHMARK(WholeConversion)->ArgNames({"image", "interlaced"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
