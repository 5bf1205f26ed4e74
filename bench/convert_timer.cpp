// Times ZelConvertBmp on a BMP file held in memory, for comparison with the
// WebAssembly module on the same bytes (bench/web_speed.mjs).
//
//     convert_timer BMP RUNS [GIF]
//
// Prints the milliseconds of each run, one per line, after one untimed run,
// and writes the GIF when a path is given.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bitmap_to_gif.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: convert_timer BMP RUNS [GIF]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> bmp{std::istreambuf_iterator<char>(file), {}};
  const int runs = std::atoi(argv[2]);
  for (int run = 0; run <= runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    unsigned char* gif = nullptr;
    size_t gifSize = 0;
    const ZelStatus status = ZelConvertBmp(bmp.data(), bmp.size(), nullptr, &gif, &gifSize);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (status != ZelOk) {
      std::fprintf(stderr, "%s: %s\n", argv[1], ZelStatusText(status));
      return 1;
    }
    if (run > 0) std::printf("%.3f\n", elapsed.count());
    if (run == 0 && argc == 4) std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<char*>(gif), gifSize);
    ZelFreeGif(gif);
  }
  return 0;
}
