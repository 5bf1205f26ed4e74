#include "conversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "stopping.h"

namespace {

constexpr size_t ReadChunkBytes = 1 << 16;

// Reads the whole stream, or its first limit bytes; false with the errno of the failure.
bool ReadWhole(std::FILE* stream, std::vector<unsigned char>& bytesOut, int& errorOut,
               size_t limit = SIZE_MAX) {
  while (bytesOut.size() < limit) {
    const size_t used = bytesOut.size();
    const size_t wanted = std::min(ReadChunkBytes, limit - used);
    bytesOut.resize(used + wanted);
    const size_t got = std::fread(bytesOut.data() + used, 1, wanted, stream);
    bytesOut.resize(used + got);
    if (got < wanted) break;
  }
  if (std::ferror(stream) == 0) return true;
  errorOut = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

bool ReadInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut,
               size_t limit) {
  if (path == StandardStream) return ReadWhole(stdin, bytesOut, errorOut, limit);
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
  const bool read = ReadWhole(file, bytesOut, errorOut, limit);
  std::fclose(file);
  return read;
}

namespace {

// Enough of a BMP file for ZelReadBmpInfo: the largest headers and bit masks.
constexpr size_t HeadBytes = 4096;

// Rows, in the order stored, that a file of fileSize bytes holds in full;
// the height for a compressed stream, whose end only reading shows.
int RowsInFull(const ZelBmpInfo& info, uint64_t fileSize) {
  const uint64_t rows = static_cast<uint64_t>(info.height < 0 ? -int64_t{info.height} : info.height);
  if (info.bytesUsed == SIZE_MAX) return static_cast<int>(rows);
  const uint64_t bits = static_cast<uint64_t>(info.bitsPerPixel) * static_cast<uint64_t>(info.width);
  const uint64_t stride = (bits + 31) / 32 * 4, packed = (bits + 7) / 8;
  const uint64_t rowsStart = info.bytesUsed - stride * rows;
  if (fileSize < rowsStart + packed) return 0;
  return static_cast<int>(std::min(rows, (fileSize - rowsStart - packed) / stride + 1));
}

// What ZelReadBmpInfo finds in the BMP's first bytes; false when it refuses them.
bool ReadInfo(const std::vector<unsigned char>& head, ZelBmpInfo& info) {
  return ZelReadBmpInfo(head.data(), head.size(), &info) == ZelOk;
}

}  // namespace

bool RefusedAsShort(const std::vector<unsigned char>& head, uint64_t fileSize, FileResult& result) {
  ZelBmpInfo info;
  if (!ReadInfo(head, info)) return false;  // the conversion gives the refusal
  const int rows = info.height < 0 ? -info.height : info.height;
  const int found = RowsInFull(info, fileSize);
  if (found >= rows) return false;
  result.status = ZelTruncatedBitmap;
  result.report.height = rows;
  result.report.rowsFound = found;
  return true;
}

namespace {

int ZELLIB_CALL TellProgress(void* context, unsigned rowsDone, unsigned rowsTotal) {
  auto& progress = *static_cast<RowProgress*>(context);
  progress.rowsTotal = rowsTotal;
  progress.rowsDone = rowsDone;
  return StopSignal() != 0 ? 1 : 0;
}

void ConvertInMemory(const FileJob& job, const ZelConvertOptions& options, bool strict, FileResult& result) {
  std::vector<unsigned char> bmp;
  if (!ReadInput(job.inputPath, bmp, result.systemError)) {
    result.status = ZelCannotOpenBitmap;
    return;
  }
  result.bytesIn = bmp.size();
  if (strict && RefusedAsShort(bmp, bmp.size(), result)) return;
  if (job.outputPath != StandardStream) {
    result.status = ZelConvertBmpToFileEx(bmp.data(), bmp.size(), job.outputPath.c_str(), &options,
                                          &result.report);
    return;
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  result.status = ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, &result.report);
  if (result.status != ZelOk) return;
  errno = 0;
  const bool written = std::fwrite(gif, 1, gifSize, stdout) == gifSize && std::fflush(stdout) == 0;
  ZelFreeGif(gif);
  if (!written) {
    result.status = ZelWriteFailed;
    result.systemError = errno != 0 ? errno : EIO;
  }
  result.bytesOut = gifSize;
}

// For a transparent index refused: how many entries the file's palette has.
int PaletteEntries(const std::string& path) {
  std::vector<unsigned char> head;
  int ignored = 0;
  ZelBmpInfo info;
  if (path == StandardStream || !ReadInput(path, head, ignored, HeadBytes) || !ReadInfo(head, info)) return 0;
  return info.colourCount;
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
  options.lossy = settings.lossy;
  options.progress = TellProgress;
  return options;
}

FileResult ConvertFile(const FileJob& job, const ZelConvertOptions& settings, bool strict,
                       RowProgress& progress) {
  namespace fs = std::filesystem;
  const auto start = std::chrono::steady_clock::now();
  FileResult result;
  result.report.structSize = sizeof result.report;
  ZelConvertOptions options = settings;
  options.progressContext = &progress;

  std::error_code error;
  const bool regularInput = job.inputPath != StandardStream && fs::is_regular_file(job.inputPath, error);
  if (regularInput && job.outputPath != StandardStream) {
    const uint64_t size = fs::file_size(job.inputPath, error);
    result.bytesIn = error ? 0 : size;
    std::vector<unsigned char> head;
    if (strict && ReadInput(job.inputPath, head, result.systemError, HeadBytes) &&
        RefusedAsShort(head, result.bytesIn, result)) {
      return result;
    }
    result.systemError = 0;  // a failed read of the head shows again in the conversion
    result.status = ZelConvertBmpFileEx(job.inputPath.c_str(), job.outputPath.c_str(), &options,
                                        &result.report);
  } else {
    ConvertInMemory(job, options, strict, result);
  }
  if (result.systemError == 0 && result.status != ZelOk) result.systemError = result.report.systemError;
  if (result.status == ZelCannotOpenBitmap && result.systemError == 0) {
    // The library's file path did not say why: the system tells it again.
    std::vector<unsigned char> head;
    ReadInput(job.inputPath, head, result.systemError, 1);
  }
  if (result.status == ZelIndexWithoutPalette) result.paletteEntries = PaletteEntries(job.inputPath);
  if (result.status == ZelOk && job.outputPath != StandardStream) {
    const uint64_t size = fs::file_size(job.outputPath, error);
    result.bytesOut = error ? 0 : size;
  }
  result.milliseconds = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
  return result;
}
