// The cost of keeping the GIF in memory, and the memory a streamed conversion
// needs, on a BMP file of the usual kind (40-byte header, colour table, rows
// at bfOffBits):
//
//     output_timer BMP RUNS    ZelEncodeGif against ZelEncodeGifTo with a
//                              write function that drops the bytes, runs
//                              alternating after one untimed run of each;
//                              prints the median milliseconds of each
//     output_timer BMP stream  ZelConvertBmpTo writing the GIF to standard
//                              output; prints the peak resident memory
//                              (KiB) on standard error
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "bitmap_to_gif.h"

namespace {

constexpr size_t BmpFileHeaderSize = 14;
constexpr size_t OffBitsOffset = 10;

struct Summed {
  size_t count;
  uint32_t checksum;
};

// Adds the bytes to a checksum: the untimed run compares the two outputs with it.
int ZELLIB_CALL Sum(void* context, const unsigned char* bytes, size_t count) {
  auto& summed = *static_cast<Summed*>(context);
  summed.count += count;
  for (size_t i = 0; i < count; ++i) summed.checksum = summed.checksum * 31 + bytes[i];
  return 0;
}

// Drops the bytes: what is left is the encoding alone.
int ZELLIB_CALL Drop(void* /*context*/, const unsigned char* /*bytes*/, size_t /*count*/) { return 0; }

int ZELLIB_CALL WriteToStream(void* file, const unsigned char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(file)) != count;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: output_timer BMP RUNS | output_timer BMP stream\n");
    return 2;
  }
  // Read into a block of its own size: the peak memory is the BMP's and the conversion's.
  std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
  std::vector<unsigned char> bmp(static_cast<size_t>(file.tellg()));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  if (bmp.size() < BmpFileHeaderSize + 40) return 2;

  if (std::strcmp(argv[2], "stream") == 0) {
    const ZelStatus status = ZelConvertBmpTo(bmp.data(), bmp.size(), nullptr, WriteToStream, stdout, nullptr);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "%s: %s, BMP %zu KiB, peak %ld KiB\n", argv[1], ZelStatusText(status),
                 bmp.size() / 1024, usage.ru_maxrss);
    return status == ZelOk ? 0 : 1;
  }

  uint32_t offBits = 0;
  for (int i = 3; i >= 0; --i) offBits = offBits << 8 | bmp[OffBitsOffset + static_cast<size_t>(i)];
  if (offBits > bmp.size()) return 2;
  const unsigned char* header = bmp.data() + BmpFileHeaderSize;
  const size_t headerSize = offBits - BmpFileHeaderSize;
  const unsigned char* pixels = bmp.data() + offBits;
  const size_t pixelsSize = bmp.size() - offBits;

  const int runs = std::atoi(argv[2]);
  std::vector<double> inMemory, dropped;
  for (int run = 0; run <= runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    unsigned char* gif = nullptr;
    size_t gifSize = 0;
    if (ZelEncodeGif(header, headerSize, pixels, pixelsSize, nullptr, &gif, &gifSize) != ZelOk) return 1;
    const std::chrono::duration<double, std::milli> memoryTime = std::chrono::steady_clock::now() - start;
    Summed memoryBytes{0, 0};
    Sum(&memoryBytes, gif, gifSize);
    ZelFreeGif(gif);

    Summed streamed{0, 0};
    const bool checking = run == 0;
    start = std::chrono::steady_clock::now();
    if (ZelEncodeGifTo(header, headerSize, pixels, pixelsSize, nullptr, checking ? Sum : Drop, &streamed) !=
        ZelOk) {
      return 1;
    }
    const std::chrono::duration<double, std::milli> dropTime = std::chrono::steady_clock::now() - start;
    if (checking && (streamed.count != memoryBytes.count || streamed.checksum != memoryBytes.checksum)) {
      std::fprintf(stderr, "the streamed bytes differ from those in memory\n");
      return 1;
    }
    if (run == 0) continue;
    inMemory.push_back(memoryTime.count());
    dropped.push_back(dropTime.count());
  }
  if (runs < 1) return 0;
  std::printf("ZelEncodeGif %.1f ms, ZelEncodeGifTo dropping the bytes %.1f ms, ratio %.3f\n",
              Median(inMemory), Median(dropped), Median(inMemory) / Median(dropped));
  return 0;
}
