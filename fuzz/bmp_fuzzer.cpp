// The library's BMP reader on any bytes, cut short by up to 255 bytes: the
// status the headers and options explain, and on success a GIF that decodes
// (giflib) to the picture read here pixel by pixel, bytes past the end of
// the file taken as 0; the same GIF in memory and on disk.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "gif_checks.h"

namespace {

constexpr uint64_t PixelLimit = 1 << 22;  // larger pictures are only read, not converted

std::string outputPath;

struct File {
  const std::vector<uint8_t>& bytes;
  uint32_t Byte(uint64_t at) const { return at < bytes.size() ? bytes[at] : 0; }
  uint32_t Uint32(uint64_t at) const {
    return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | Byte(at + 3) << 24;
  }
};

int Replicated(int value) { return (value & 0xF0) | (value >> 4); }

void CheckPicture(const unsigned char* gifBytes, size_t gifSize, const File& bmp, const ZelBmpInfo& info,
                  bool exactPalette) {
  MemoryGif source{gifBytes, gifSize, 0};
  GifFileType* gif = DecodeInMemory(source);
  Check(gif->SColorMap->ColorCount == info.colourCount);

  const uint64_t tableAt = 14 + uint64_t{bmp.Uint32(14)};
  const uint64_t clrUsed = bmp.Uint32(46);
  std::vector<uint32_t> palette(static_cast<size_t>(info.colourCount) * 3, 0);
  bool hasFifteen = exactPalette;
  for (int i = 0; i < info.colourCount; ++i) {
    if (clrUsed != 0 && static_cast<uint64_t>(i) >= clrUsed) break;
    for (int c = 0; c < 3; ++c) {
      palette[3 * i + c] = bmp.Byte(tableAt + 4 * i + 2 - c);  // red, green, blue
      hasFifteen |= palette[3 * i + c] == 15;
    }
  }
  for (int i = 0; i < info.colourCount; ++i) {
    const GifColorType& colour = gif->SColorMap->Colors[i];
    const int rgb[3] = {colour.Red, colour.Green, colour.Blue};
    for (int c = 0; c < 3; ++c) {
      const int value = static_cast<int>(palette[3 * i + c]);
      Check(rgb[c] == (hasFifteen ? value : Replicated(value)));
    }
  }

  const int height = std::abs(info.height);
  const SavedImage& image = gif->SavedImages[0];
  Check(image.ImageDesc.Width == info.width && image.ImageDesc.Height == height);
  const uint64_t tableEnd = tableAt + 4 * (clrUsed != 0 ? clrUsed : uint64_t(info.colourCount));
  const uint64_t rowsAt = std::max<uint64_t>(tableEnd, bmp.Uint32(10));
  const uint64_t stride = (uint64_t(info.width) * info.bitsPerPixel + 31) / 32 * 4;
  for (int y = 0; y < height; ++y) {
    const uint64_t row = rowsAt + stride * uint64_t(info.height < 0 ? y : height - 1 - y);
    for (int x = 0; x < info.width; ++x) {
      const uint64_t bit = uint64_t(x) * info.bitsPerPixel;
      const uint32_t index =
          (bmp.Byte(row + bit / 8) >> (8 - info.bitsPerPixel - bit % 8)) & (info.colourCount - 1);
      Check(image.RasterBits[static_cast<size_t>(y) * info.width + x] == index);
    }
  }
  int error = 0;
  DGifCloseFile(gif, &error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  outputPath = "/tmp/zellib-fuzz-bmp-" + std::to_string(getpid()) + ".gif";
  return 0;
}

// Input: a flags byte, a byte of how much to cut off the end, the BMP file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t fileSize = size - 2 - std::min<size_t>(data[1], size - 2);
  const std::vector<uint8_t> bytes(data + 2, data + 2 + fileSize);  // exactly fileSize bytes on the heap
  const File bmp{bytes};
  const ZelGifOptions options{flags & 1, flags >> 4, (flags & 2) != 0, (flags & 4) != 0};

  ZelBmpInfo info;
  ZelStatus expected = ZelReadBmpInfo(bytes.data(), bytes.size(), &info);
  if (expected == ZelOk) {
    if (uint64_t(info.width) * uint64_t(std::abs(info.height)) > PixelLimit) return 0;
    if (options.transparency != 0 && options.transparentIndex >= info.colourCount) {
      expected = ZelBadTransparentIndex;
    }
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  const ZelStatus status = ZelConvertBmp(bytes.data(), bytes.size(), &options, &gif, &gifSize);
  Check(status == expected);
  if (status != ZelOk) {
    Check(gif == nullptr && gifSize == 0);
    return 0;
  }
  CheckPicture(gif, gifSize, bmp, info, options.exactPalette != 0);
  if ((flags & 8) != 0) {
    unlink(outputPath.c_str());
    Check(ZelConvertBmpToFile(bytes.data(), bytes.size(), outputPath.c_str(), &options) == ZelOk);
    Check(ReadFile(outputPath) == std::vector<uint8_t>(gif, gif + gifSize));
  }
  ZelFreeGif(gif);
  return 0;
}
