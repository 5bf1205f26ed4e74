// The library's BMP reader on any bytes, cut short by up to 255 bytes, with
// any settings. A file the DIB path reads in place (uncompressed, 1, 4 or 8
// bits, a 40-, 108- or 124-byte header, colours not reduced): the status the
// headers and options explain, and on success a GIF that decodes (giflib) to
// the picture read here pixel by pixel, bytes past the end of the file taken
// as 0. Any other: a refusal, or a GIF that decodes to the size the headers
// give, with indices inside the palette the report describes. Either way the
// same GIF in memory and on disk.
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

// uncompressed, 1, 4 or 8 bits, a 40-, 108- or 124-byte header
bool ReadInPlace(const File& bmp, const ZelConvertOptions& options) {
  const uint32_t biSize = bmp.Uint32(14);
  const uint32_t bits = bmp.Byte(28) | bmp.Byte(29) << 8;
  return (biSize == 40 || biSize == 108 || biSize == 124) && bmp.Uint32(30) == 0 &&
         (bits == 1 || bits == 4 || bits == 8) && (1 << bits) <= options.maxColours;
}

// Any other kind: a GIF of the picture's size whose indices stay in the palette.
void CheckAnyPicture(const unsigned char* gifBytes, size_t gifSize, const ZelBmpInfo& info,
                     const ZelConvertReport& report) {
  MemoryGif source{gifBytes, gifSize, 0};
  GifFileType* gif = DecodeInMemory(source);
  const SavedImage& image = gif->SavedImages[0];
  const int height = std::abs(info.height);
  Check(image.ImageDesc.Width == info.width && image.ImageDesc.Height == height);
  Check(report.width == info.width && report.height == height && report.bitsPerPixel == info.bitsPerPixel);
  Check(report.colours >= 1 && report.colours <= gif->SColorMap->ColorCount);
  for (size_t i = 0; i < size_t(info.width) * size_t(height); ++i) Check(image.RasterBits[i] < report.colours);
  int error = 0;
  DGifCloseFile(gif, &error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  outputPath = "/tmp/zellib-fuzz-bmp-" + std::to_string(getpid()) + ".gif";
  return 0;
}

// Input: a flags byte, a byte of how much to cut off the end, a settings
// byte, the BMP file. Flags: transparency, interlace, exact palette, also to
// a file, the transparent index in the high nibble; settings: the most
// colours (0: 256, else 2 + its low 7 bits), no dithering in the high bit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const uint8_t settings = data[2];
  const size_t fileSize = size - 3 - std::min<size_t>(data[1], size - 3);
  const std::vector<uint8_t> bytes(data + 3, data + 3 + fileSize);  // exactly fileSize bytes on the heap
  const File bmp{bytes};
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif = {flags & 1, flags >> 4, (flags & 2) != 0, (flags & 4) != 0};
  options.maxColours = (settings & 0x7F) == 0 ? 256 : 2 + (settings & 0x7F);
  options.dither = (settings & 0x80) == 0;

  ZelBmpInfo info;
  const ZelStatus headers = ZelReadBmpInfo(bytes.data(), bytes.size(), &info);
  if (headers == ZelOk && uint64_t(info.width) * uint64_t(std::abs(info.height)) > PixelLimit) return 0;
  const bool inPlace = headers == ZelOk && ReadInPlace(bmp, options);
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  ZelConvertReport report{};
  report.structSize = sizeof report;
  const ZelStatus status = ZelConvertBmpEx(bytes.data(), bytes.size(), &options, &gif, &gifSize, &report);
  if (headers != ZelOk) Check(status == headers);
  if (inPlace) {
    const bool badIndex = options.gif.transparency != 0 && options.gif.transparentIndex >= info.colourCount;
    Check(status == (badIndex ? ZelBadTransparentIndex : ZelOk));
  }
  if (status != ZelOk) {
    Check(gif == nullptr && gifSize == 0);
    return 0;
  }
  if (inPlace) {
    CheckPicture(gif, gifSize, bmp, info, options.gif.exactPalette != 0);
  } else {
    CheckAnyPicture(gif, gifSize, info, report);
  }
  if ((flags & 8) != 0) {
    unlink(outputPath.c_str());
    Check(ZelConvertBmpToFileEx(bytes.data(), bytes.size(), outputPath.c_str(), &options, nullptr) == ZelOk);
    Check(ReadFile(outputPath) == std::vector<uint8_t>(gif, gif + gifSize));
  }
  ZelFreeGif(gif);
  return 0;
}
