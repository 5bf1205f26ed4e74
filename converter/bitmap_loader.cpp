#include "bitmap_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bitmap_to_gif.h"
#include "messages.h"
#include "process_exit.h"

namespace {

constexpr size_t HeadersSize = 54;  // BITMAPFILEHEADER and BITMAPINFOHEADER
constexpr uint32_t InfoHeaderSizes[] = {40, 108, 124};  // BITMAPINFOHEADER, V4, V5
constexpr size_t BiSizeOffset = 14;
constexpr size_t BiBitCountOffset = 28;
constexpr size_t BiCompressionOffset = 30;

uint32_t ReadUint32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The program converts the files it always has: a 40-, 108- or 124-byte info
// header, uncompressed, 1, 4 or 8 bits per pixel. The library reads more
// kinds; these tests come first, in this order, and the library's checks of
// the sizes after them.
ZelStatus ProgramRefusal(const uint8_t* headers, size_t size) {
  if (size < 2 || headers[0] != 'B' || headers[1] != 'M') return ZelNotABitmap;
  if (size < HeadersSize) return ZelDamagedBitmap;
  const uint32_t biSize = ReadUint32(headers + BiSizeOffset);
  if (std::find(std::begin(InfoHeaderSizes), std::end(InfoHeaderSizes), biSize) ==
      std::end(InfoHeaderSizes)) {
    return ZelDamagedBitmap;
  }
  if (ReadUint32(headers + BiCompressionOffset) != 0) return ZelCompressedBitmap;
  const int bitCount = headers[BiBitCountOffset] | headers[BiBitCountOffset + 1] << 8;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8) return ZelUnsupportedDepth;
  return ZelOk;
}

bool IsRegularFile(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

// The text for a file the library refused.
const char* RefusalText(ZelStatus status) {
  switch (status) {
    case ZelNotABitmap: return NotABitmapText;
    case ZelCompressedBitmap: return CompressedNotSupportedText;
    case ZelUnsupportedDepth: return UnsupportedDepthText;
    case ZelTooLargeForGif: return TooLargeForGifText;
    case ZelOutOfMemory: return OutOfMemoryText;
    case ZelCannotOpenBitmap: return CannotOpenFileText;
    default: return FileDamagedText;
  }
}

// A pipe or device cannot be read twice: the rest of it joins the headers in memory.
ZelStatus ConvertStream(std::FILE* file, const uint8_t* headers, const ZelBmpInfo& info,
                        const char* gifPath, const ZelGifOptions& gifOptions) {
  auto* bytes = static_cast<uint8_t*>(std::malloc(info.bytesUsed));
  if (bytes == nullptr) FatalError(OutOfMemoryText, file);
  std::memcpy(bytes, headers, HeadersSize);
  const size_t size = HeadersSize + std::fread(bytes + HeadersSize, 1, info.bytesUsed - HeadersSize, file);
  const ZelStatus status = ZelConvertBmpToFile(bytes, size, gifPath, &gifOptions);
  std::free(bytes);
  return status;
}

}  // namespace

void LoadAndConvert(const ConverterOptions& options) {
  std::FILE* file = std::fopen(options.bitmapPath.c_str(), "rb");
  if (file == nullptr) FatalError(CannotOpenFileText, nullptr);

  uint8_t headers[HeadersSize];
  ZelBmpInfo info;
  const size_t headersRead = std::fread(headers, 1, HeadersSize, file);
  ZelStatus headerStatus = ProgramRefusal(headers, headersRead);
  if (headerStatus == ZelOk) headerStatus = ZelReadBmpInfo(headers, headersRead, &info);
  if (headerStatus != ZelOk) FatalError(RefusalText(headerStatus), file);

  std::printf(BitmapSizeText, info.width, info.height, info.colourCount);
  std::printf(WritingToText, options.gifPath.c_str());

  int32_t transparentIndex = options.transparentIndex;
  // An index equal to the colour count names no entry; a negative one is huge.
  if (options.transparency != 0 &&
      static_cast<uint32_t>(transparentIndex) >= static_cast<uint32_t>(info.colourCount)) {
    std::fputs(BadTransparentIndexText, stdout);
    transparentIndex = 0;
  }
  const ZelGifOptions gifOptions = {options.transparency, transparentIndex, options.interlace, 0};

  ZelStatus status;
  if (IsRegularFile(file)) {
    std::fclose(file);
    file = nullptr;
    status = ZelConvertBmpFile(options.bitmapPath.c_str(), options.gifPath.c_str(), &gifOptions);
  } else {
    status = ConvertStream(file, headers, info, options.gifPath.c_str(), gifOptions);
  }
  if (file != nullptr) std::fclose(file);

  switch (status) {
    case ZelOk:
      std::fputs(WritingFinishedText, stdout);
      EndProcess(0);
    case ZelCannotOpenOutput:
      std::fputs(CouldNotOpenOutputText, stdout);
      EndProcess(1);
    case ZelWriteFailed:
      std::fputs(ErrorWritingOutputText, stdout);
      EndProcess(1);
    default:
      FatalError(RefusalText(status), nullptr);
  }
}
