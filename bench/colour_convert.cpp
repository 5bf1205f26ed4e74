// The colour stage alone on a 24-bit picture: ChoosePalette and the row
// mapping from a binary PPM, the result written as a GIF through ZelEncodeGif
// with the chosen palette kept exact.
//
//     colour_convert PPM GIF [--plain] [--colours N]
//
// Prints the milliseconds of the palette choice and of the mapping.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "colours/colour_mapping.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

// P6 with a maxval of 255 and no comments, as ImageMagick and netpbm write it.
bool ReadPpm(const char* path, Picture& picture) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  int maxValue = 0;
  const bool ok = std::fscanf(file, "P6 %d %d %d", &picture.width, &picture.height, &maxValue) == 3 &&
                  maxValue == 255 && std::fgetc(file) != EOF;
  if (ok) {
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), file) != picture.rgb.size()) picture.width = 0;
  }
  std::fclose(file);
  return ok && picture.width > 0;
}

const uint8_t* ReadRow(void* context, int y, uint8_t* buffer) {
  const auto& picture = *static_cast<const Picture*>(context);
  const uint8_t* rgb = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
  for (int x = 0; x < picture.width; ++x) {
    std::memcpy(buffer + x * 4, rgb + x * 3, 3);
    buffer[x * 4 + 3] = 255;
  }
  return buffer;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: colour_convert PPM GIF [--plain] [--colours N]\n");
    return 2;
  }
  bool dither = true;
  int maxColours = 256;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) dither = false;
    if (std::strcmp(argv[i], "--colours") == 0 && i + 1 < argc) maxColours = std::atoi(argv[++i]);
  }
  Picture picture;
  if (!ReadPpm(argv[1], picture)) {
    std::fprintf(stderr, "%s: not a binary PPM\n", argv[1]);
    return 1;
  }
  const RgbaRows rows = {picture.width, picture.height, &picture, ReadRow};
  auto start = std::chrono::steady_clock::now();
  ChosenPalette palette;
  if (ChoosePalette(rows, maxColours, palette) != ZelOk) return 1;
  const double choiceTime = MillisecondsSince(start);

  // An 8-bit DIB, bottom row first, rows padded to 4 bytes.
  const size_t stride = (static_cast<size_t>(picture.width) + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> header(40 + 1024, 0);
  const int32_t fields[] = {40, picture.width, picture.height};
  std::memcpy(header.data(), fields, sizeof fields);
  header[12] = 1;
  header[14] = 8;
  for (int entry = 0; entry < palette.size; ++entry) {
    header[40 + entry * 4] = palette.blue[entry];
    header[41 + entry * 4] = palette.green[entry];
    header[42 + entry * 4] = palette.red[entry];
  }
  std::vector<uint8_t> pixels(stride * picture.height);
  std::vector<uint8_t> rgba(static_cast<size_t>(picture.width) * 4);
  start = std::chrono::steady_clock::now();
  RowMapper* mapper = StartMapping(palette, picture.width, dither);
  if (mapper == nullptr) return 1;
  for (int y = 0; y < picture.height; ++y) {
    MapRow(*mapper, ReadRow(&picture, y, rgba.data()),
           pixels.data() + stride * (picture.height - 1 - y));
  }
  EndMapping(mapper);
  const double mappingTime = MillisecondsSince(start);
  std::printf("palette %.1f ms, mapping %.1f ms, %d colours%s\n", choiceTime, mappingTime,
              palette.size, palette.reduced ? " (reduced)" : "");

  ZelGifOptions options = {palette.transparentIndex >= 0, palette.transparentIndex, 0, 1};
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  if (ZelEncodeGif(header.data(), header.size(), pixels.data(), pixels.size(), &options, &gif,
                   &gifSize) != ZelOk) {
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<char*>(gif), static_cast<std::streamsize>(gifSize));
  ZelFreeGif(gif);
  return 0;
}
