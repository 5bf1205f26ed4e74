// One BMP file read into memory and converted by ZelConvertBmpEx with the
// colour settings given, for bench/quality: the library as a process beside the other tools.
//
//     colour_convert BMP GIF [--plain] [--colours N]
//
// --plain maps each pixel to its nearest entry, without error diffusion.
// Prints the milliseconds the call took and what the report says.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap_to_gif.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: colour_convert BMP GIF [--plain] [--colours N]\n");
    return 2;
  }
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) options.dither = 0;
    if (std::strcmp(argv[i], "--colours") == 0 && i + 1 < argc) options.maxColours = std::atoi(argv[++i]);
  }
  ZelConvertReport report;
  report.structSize = sizeof report;
  std::vector<char> bmp;
  if (std::FILE* file = std::fopen(argv[1], "rb")) {
    std::fseek(file, 0, SEEK_END);
    bmp.resize(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    bmp.resize(std::fread(bmp.data(), 1, bmp.size(), file));
    std::fclose(file);
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  const auto start = std::chrono::steady_clock::now();
  const ZelStatus status = ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, &report);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  if (status != ZelOk) {
    std::fprintf(stderr, "%s: %s\n", argv[1], ZelStatusText(status));
    return 1;
  }
  std::FILE* output = std::fopen(argv[2], "wb");
  const bool written = output != nullptr && std::fwrite(gif, 1, gifSize, output) == gifSize;
  if (output != nullptr) std::fclose(output);
  ZelFreeGif(gif);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  std::printf("%.1f ms, %d x %d, %d colours%s\n", elapsed.count(), report.width, report.height,
              report.colours, report.reduced ? ", reduced" : "");
  return 0;
}
