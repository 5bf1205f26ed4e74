#include "bitmap_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap_to_gif.h"
#include "messages.h"
#include "reading/bmp_headers.h"
#include "process_exit.h"

namespace {

constexpr size_t HeadersSize = 54;  // BITMAPFILEHEADER and BITMAPINFOHEADER
constexpr size_t FirstStreamBlock = size_t{1} << 20;  // a pipe's bytes are gathered from this much on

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

// A pipe or device cannot be read twice, and a file that is also the GIF is
// replaced by it: the rest of it joins the headers in memory, no more of it
// than the conversion reads (bytesUsed), and file is closed before the GIF is
// written. The block grows with what arrives, so that a short stream whose
// headers promise gigabytes takes the memory of its own bytes.
ZelStatus ConvertStream(std::FILE* file, const uint8_t* headers, size_t bytesUsed, const char* gifPath,
                        const ZelGifOptions& gifOptions) {
  size_t capacity = std::min(bytesUsed, FirstStreamBlock);
  auto* bytes = static_cast<uint8_t*>(std::malloc(capacity));
  if (bytes == nullptr) FatalError(OutOfMemoryText, file);
  std::memcpy(bytes, headers, HeadersSize);
  size_t size = HeadersSize;
  while (true) {
    size += std::fread(bytes + size, 1, capacity - size, file);
    if (size < capacity || capacity == bytesUsed) break;
    capacity = capacity <= bytesUsed / 2 ? capacity * 2 : bytesUsed;
    auto* larger = static_cast<uint8_t*>(std::realloc(bytes, capacity));
    if (larger == nullptr) {
      std::free(bytes);
      FatalError(OutOfMemoryText, file);
    }
    bytes = larger;
  }
  std::fclose(file);
  const ZelStatus status = ZelConvertBmpToFile(bytes, size, gifPath, &gifOptions);
  std::free(bytes);
  return status;
}

}  // namespace

void LoadAndConvert(const ConverterOptions& options) {
  std::FILE* file = std::fopen(options.bitmapPath.c_str(), "rb");
  if (file == nullptr) FatalError(CannotOpenFileText, nullptr);

  // The program converts the files it always has, the classic kinds; the
  // library reads more, but this program refuses the others for what they are.
  uint8_t headers[HeadersSize];
  BmpHeaders bmp;
  const size_t headersRead = std::fread(headers, 1, HeadersSize, file);
  const ZelStatus headerStatus = ReadClassicBmpHeaders(headers, headersRead, bmp);
  if (headerStatus != ZelOk) FatalError(RefusalText(headerStatus), file);
  const int colourCount = 1 << bmp.bitsPerPixel;

  std::printf(BitmapSizeText, bmp.width, bmp.height, colourCount);
  std::printf(WritingToText, options.gifPath.c_str());

  int32_t transparentIndex = options.transparentIndex;
  // An index equal to the colour count names no entry; a negative one is huge.
  if (options.transparency != 0 &&
      static_cast<uint32_t>(transparentIndex) >= static_cast<uint32_t>(colourCount)) {
    std::fputs(BadTransparentIndexText, stdout);
    transparentIndex = 0;
  }
  const ZelGifOptions gifOptions = {options.transparency, transparentIndex, options.interlace, 0};

  const bool regular = IsRegularFile(file);
  ZelStatus status = ZelOk;
  if (regular) {
    std::fclose(file);
    status = ZelConvertBmpFile(options.bitmapPath.c_str(), options.gifPath.c_str(), &gifOptions);
  }
  // A pipe or device; or a GIF path that names the BMP file itself, which
  // the file functions refuse and this program has always converted.
  if (!regular || status == ZelOutputIsInput) {
    if (regular) {
      file = std::fopen(options.bitmapPath.c_str(), "rb");
      if (file == nullptr) FatalError(CannotOpenFileText, nullptr);
      std::fseek(file, static_cast<long>(HeadersSize), SEEK_SET);
    }
    status = ConvertStream(file, headers, BmpBytesUsed(bmp), options.gifPath.c_str(), gifOptions);
  }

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
