// ZelConvertBmpEx alone on many BMP files held in memory, one thread, for
// bench/small/small_bench: what a program that converts small pictures in
// one process pays per picture, without reading or writing files.
//
//     call_timer ROUNDS BMP...
//
// Converts every file once untimed, then ROUNDS times timed, with the
// library's default settings (256 colours, dithered), and prints one line per
// kind of file (truecolour, or palette: at most 8 bits per pixel): its name,
// files, mean milliseconds a call, calls a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bitmap_to_gif.h"

namespace {

constexpr int PaletteBitsMax = 8;  // a file of at most this many bits per pixel has a colour table

struct Kind {
  const char* name;
  std::vector<std::vector<char>> files;
  double milliseconds = 0;
};

bool Convert(const std::vector<char>& bmp) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  const ZelStatus status = ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, nullptr);
  ZelFreeGif(gif);
  return status == ZelOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: call_timer ROUNDS BMP...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  Kind kinds[] = {{"truecolour", {}}, {"palette", {}}};
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    std::vector<char> bmp{std::istreambuf_iterator<char>(file), {}};
    ZelBmpInfo info;
    if (ZelReadBmpInfo(bmp.data(), bmp.size(), &info) != ZelOk || !Convert(bmp)) {
      std::fprintf(stderr, "%s: cannot be converted\n", argv[i]);
      return 1;
    }
    kinds[info.bitsPerPixel <= PaletteBitsMax ? 1 : 0].files.push_back(std::move(bmp));
  }
  for (int round = 0; round < rounds; ++round) {
    for (Kind& kind : kinds) {
      const auto start = std::chrono::steady_clock::now();
      for (const std::vector<char>& bmp : kind.files) Convert(bmp);
      kind.milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
  }
  for (const Kind& kind : kinds) {
    if (kind.files.empty()) continue;
    const double calls = static_cast<double>(kind.files.size()) * rounds;
    std::printf("%s %zu %.4f %.0f\n", kind.name, kind.files.size(), kind.milliseconds / calls,
                calls * 1000 / kind.milliseconds);
  }
  return 0;
}
