#include "conversion.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr size_t ReadChunkBytes = 1 << 16;

// Reads the whole stream; false with the errno of the failure.
bool ReadWhole(std::FILE* stream, std::vector<unsigned char>& bytesOut, int& errorOut) {
  for (;;) {
    const size_t used = bytesOut.size();
    bytesOut.resize(used + ReadChunkBytes);
    const size_t got = std::fread(bytesOut.data() + used, 1, ReadChunkBytes, stream);
    bytesOut.resize(used + got);
    if (got < ReadChunkBytes) break;
  }
  if (std::ferror(stream) == 0) return true;
  errorOut = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

bool ReadInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut) {
  if (path == StandardStream) return ReadWhole(stdin, bytesOut, errorOut);
  // Windows opens no folder; Linux opens one and fails to read it.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    errorOut = EISDIR;
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    errorOut = errno;
    return false;
  }
  const bool read = ReadWhole(file, bytesOut, errorOut);
  std::fclose(file);
  return read;
}

namespace {

void ConvertInMemory(const FileJob& job, const ZelConvertOptions& options, FileResult& result) {
  std::vector<unsigned char> bmp;
  if (!ReadInput(job.inputPath, bmp, result.readError)) {
    result.status = ZelCannotOpenBitmap;
    return;
  }
  result.bytesIn = bmp.size();
  if (job.outputPath != StandardStream) {
    result.status = ZelConvertBmpToFileEx(bmp.data(), bmp.size(), job.outputPath.c_str(), &options,
                                          &result.report);
    return;
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  result.status = ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, &result.report);
  if (result.status != ZelOk) return;
  const bool written = std::fwrite(gif, 1, gifSize, stdout) == gifSize && std::fflush(stdout) == 0;
  ZelFreeGif(gif);
  if (!written) result.status = ZelWriteFailed;
  result.bytesOut = gifSize;
}

}  // namespace

ZelConvertOptions MakeConvertOptions(const PictureSettings& settings) {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  options.gif.interlaced = settings.interlaced ? 1 : 0;
  options.gif.transparency = settings.transparentIndex >= 0 ? 1 : 0;
  options.gif.transparentIndex = settings.transparentIndex >= 0 ? settings.transparentIndex : 0;
  options.gif.exactPalette = settings.legacyPalette ? 0 : 1;
  if (settings.maxColours != 0) options.maxColours = settings.maxColours;
  options.dither = settings.dither ? 1 : 0;
  return options;
}

FileResult ConvertFile(const FileJob& job, const ZelConvertOptions& options) {
  namespace fs = std::filesystem;
  const auto start = std::chrono::steady_clock::now();
  FileResult result;
  result.report.structSize = sizeof result.report;

  std::error_code error;
  const bool regularInput = job.inputPath != StandardStream && fs::is_regular_file(job.inputPath, error);
  if (regularInput && job.outputPath != StandardStream) {
    const uint64_t size = fs::file_size(job.inputPath, error);
    result.bytesIn = error ? 0 : size;
    result.status = ZelConvertBmpFileEx(job.inputPath.c_str(), job.outputPath.c_str(), &options,
                                        &result.report);
  } else {
    ConvertInMemory(job, options, result);
  }
  if (result.status == ZelOk && job.outputPath != StandardStream) {
    const uint64_t size = fs::file_size(job.outputPath, error);
    result.bytesOut = error ? 0 : size;
  }
  result.milliseconds = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
  return result;
}
