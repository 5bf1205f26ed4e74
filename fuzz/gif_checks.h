// What the library fuzz targets share: a failed check ends the run as a
// crash, a GIF in memory opened by giflib, and files read back whole or written.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Whether a BMP's headers claim more than pixelLimit pixels: such a picture
// spends a run's time in encoding rows the file does not hold.
inline bool ClaimsMorePixels(const uint8_t* data, size_t size, uint64_t pixelLimit) {
  if (size < 26) return false;
  const auto uint32At = [data](size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
  };
  const bool os2 = uint32At(14) == 12;
  const int64_t width = os2 ? data[18] | data[19] << 8 : static_cast<int32_t>(uint32At(18));
  const int64_t height = os2 ? data[20] | data[21] << 8 : static_cast<int32_t>(uint32At(22));
  const int64_t rows = height < 0 ? -height : height;
  return width > 0 && width * rows > static_cast<int64_t>(pixelLimit);
}

struct MemoryGif {
  const unsigned char* bytes;
  size_t size;
  size_t at;
};

inline int ReadMemory(GifFileType* gif, GifByteType* into, int count) {
  auto* source = static_cast<MemoryGif*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), source->size - source->at);
  std::memcpy(into, source->bytes + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

// giflib's reading of the whole GIF, which must hold one image and a global colour table.
inline GifFileType* DecodeInMemory(MemoryGif& source) {
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadMemory, &error);
  Check(gif != nullptr);
  Check(DGifSlurp(gif) == GIF_OK);
  Check(gif->ImageCount == 1 && gif->SColorMap != nullptr);
  return gif;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  return bytes;
}

inline void WriteBytes(const std::string& path, const uint8_t* bytes, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr && std::fwrite(bytes, 1, size, file) == size);
  std::fclose(file);
}
