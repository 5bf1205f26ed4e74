#include "conversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "stopping.h"

namespace {

constexpr size_t ReadChunkBytes = 1 << 16;
// Enough of a BMP file for ZelReadBmpInfo: the largest headers and bit masks.
constexpr size_t HeadBytes = 4096;
// The most a compressed stream (run-length, Huffman, JPEG, PNG) is read for:
// 16 bytes a pixel, more than any encoder spends, and 16 MiB for what else
// such a stream may carry (a colour profile, text).
constexpr uint64_t StreamBytesPerPixel = 16;
constexpr uint64_t StreamExtraBytes = uint64_t{16} << 20;

// Reads the stream up to its end or its first limit bytes, after those in
// bytesOut already; false with the errno of the failure.
bool ReadUpTo(std::FILE* stream, std::vector<unsigned char>& bytesOut, int& errorOut, size_t limit) {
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

// How many bytes of a BMP a conversion can read, from its first bytes: those
// the headers say the rows end at, or as much as a stream of the picture's
// size can take; only the headers for a file they already refuse.
size_t BmpBytesToRead(const std::vector<unsigned char>& head) {
  ZelBmpInfo info;
  if (ZelReadBmpInfo(head.data(), head.size(), &info) != ZelOk) return head.size();
  if (info.bytesUsed != SIZE_MAX) return info.bytesUsed;
  const uint64_t rows = static_cast<uint64_t>(info.height < 0 ? -int64_t{info.height} : info.height);
  const uint64_t most = StreamExtraBytes + StreamBytesPerPixel * static_cast<uint64_t>(info.width) * rows;
  return static_cast<size_t>(std::min<uint64_t>(most, SIZE_MAX));
}

// The BMP's headers, then no more than they say a conversion reads: a stream
// that goes on past that is not read further.
bool ReadBmp(std::FILE* stream, std::vector<unsigned char>& bytesOut, int& errorOut) {
  if (!ReadUpTo(stream, bytesOut, errorOut, HeadBytes)) return false;
  const size_t limit = BmpBytesToRead(bytesOut);
  if (bytesOut.size() > limit) bytesOut.resize(limit);
  return ReadUpTo(stream, bytesOut, errorOut, limit);
}

// The named file opened for reading, or null with errorOut set.
std::FILE* OpenForReading(const std::string& path, int& errorOut) {
  // Windows opens no folder; Linux opens one and fails to read it.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    errorOut = EISDIR;
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) errorOut = errno;
  return file;
}

}  // namespace

bool ReadInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut,
               size_t limit) {
  if (path == StandardStream) return ReadUpTo(stdin, bytesOut, errorOut, limit);
  std::FILE* file = OpenForReading(path, errorOut);
  if (file == nullptr) return false;
  const bool read = ReadUpTo(file, bytesOut, errorOut, limit);
  std::fclose(file);
  return read;
}

bool ReadBmpInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut) {
  if (path == StandardStream) return ReadBmp(stdin, bytesOut, errorOut);
  std::FILE* file = OpenForReading(path, errorOut);
  if (file == nullptr) return false;
  const bool read = ReadBmp(file, bytesOut, errorOut);
  std::fclose(file);
  return read;
}

namespace {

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

bool IsCompressedStream(const std::vector<unsigned char>& head) {
  ZelBmpInfo info;
  return ReadInfo(head, info) && info.bytesUsed == SIZE_MAX;
}

namespace {

int ZELLIB_CALL DropBytes(void*, const unsigned char*, size_t) { return 0; }

}  // namespace

bool StreamRefusedAsShort(const std::vector<unsigned char>& bmp, const ZelConvertOptions* options,
                          FileResult& result) {
  if (!IsCompressedStream(bmp)) return false;
  ZelConvertReport report{};
  report.structSize = sizeof report;
  // A conversion that fails gives its refusal again when it is made for real.
  if (ZelConvertBmpTo(bmp.data(), bmp.size(), options, DropBytes, nullptr, &report) != ZelOk) return false;
  if (report.rowsFound >= report.height) return false;
  result.status = ZelTruncatedBitmap;
  result.report.height = report.height;
  result.report.rowsFound = report.rowsFound;
  return true;
}

namespace {

int ZELLIB_CALL TellProgress(void* context, unsigned rowsDone, unsigned rowsTotal) {
  auto& progress = *static_cast<RowProgress*>(context);
  progress.rowsTotal = rowsTotal;
  progress.rowsDone = rowsDone;
  return StopSignal() != 0 ? 1 : 0;
}

// For a transparent index refused: how many entries the palette of the file
// that starts with these bytes has.
int PaletteEntries(const std::vector<unsigned char>& head) {
  ZelBmpInfo info;
  return ReadInfo(head, info) ? info.colourCount : 0;
}

// Standard input, a pipe or a device, read once (a FIFO opened again would
// wait for another writer); standard output.
void ConvertInMemory(const FileJob& job, const ZelConvertOptions& options, bool strict, FileResult& result) {
  std::vector<unsigned char> bmp;
  if (!ReadBmpInput(job.inputPath, bmp, result.systemError)) {
    result.status = ZelCannotOpenBitmap;
    return;
  }
  result.bytesIn = bmp.size();
  if (strict && (RefusedAsShort(bmp, bmp.size(), result) || StreamRefusedAsShort(bmp, &options, result))) return;
  if (job.outputPath != StandardStream) {
    result.status = ZelConvertBmpToFileEx(bmp.data(), bmp.size(), job.outputPath.c_str(), &options,
                                          &result.report);
    if (result.status == ZelIndexWithoutPalette) result.paletteEntries = PaletteEntries(bmp);
    return;
  }
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  result.status = ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, &result.report);
  if (result.status == ZelIndexWithoutPalette) result.paletteEntries = PaletteEntries(bmp);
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

namespace {

FileResult ConvertOrThrow(const FileJob& job, const ZelConvertOptions& settings, bool strict,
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
    std::vector<unsigned char> head, bmp;
    if (strict && ReadInput(job.inputPath, head, result.systemError, HeadBytes) &&
        (RefusedAsShort(head, result.bytesIn, result) ||
         (IsCompressedStream(head) && ReadBmpInput(job.inputPath, bmp, result.systemError) &&
          StreamRefusedAsShort(bmp, &options, result)))) {
      return result;
    }
    result.systemError = 0;  // a failed read of the head shows again in the conversion
    result.status = ZelConvertBmpFileEx(job.inputPath.c_str(), job.outputPath.c_str(), &options,
                                        &result.report);
    // What the palette holds, for the message: from the file's first bytes.
    int ignored = 0;
    if (result.status == ZelIndexWithoutPalette &&
        (!head.empty() || ReadInput(job.inputPath, head, ignored, HeadBytes))) {
      result.paletteEntries = PaletteEntries(head);
    }
  } else {
    ConvertInMemory(job, options, strict, result);
  }
  if (result.systemError == 0 && result.status != ZelOk) result.systemError = result.report.systemError;
  // The library's file path did not say why: the system tells it again (a
  // regular file only: a FIFO opened again would wait for another writer).
  if (regularInput && result.status == ZelCannotOpenBitmap && result.systemError == 0) {
    std::vector<unsigned char> head;
    ReadInput(job.inputPath, head, result.systemError, 1);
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

}  // namespace

FileResult ConvertFile(const FileJob& job, const ZelConvertOptions& settings, bool strict,
                       RowProgress& progress) {
  FileResult failed;
  try {
    return ConvertOrThrow(job, settings, strict, progress);
  } catch (const std::bad_alloc&) {
    failed.status = ZelOutOfMemory;
  } catch (const std::length_error&) {  // more than a vector can hold
    failed.status = ZelOutOfMemory;
  }
  return failed;
}
