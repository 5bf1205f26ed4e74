// The reentrant interface's files: a GIF file is replaced only once it is
// complete, and a BMP file is mapped rather than copied.
#include <cstdio>

#include "bitmap_to_gif.h"
#include "api/conversion.h"
#include "reading/input_file.h"
#include "writing/output_file.h"

namespace {

// Borrows the encoding memory before the output is opened, so running out of memory returns
// ZelOutOfMemory without opening or emptying the file at outputPath. Each later step runs only
// while the status is still ZelOk.
ZelStatus WriteFile(const char* outputPath, Conversion& conversion) {
  // The memory first: a file written in place is not emptied for nothing.
  EncodingMemory* memory = BorrowEncodingMemory();
  ZelStatus status = memory != nullptr ? ZelOk : ZelOutOfMemory;
  OutputFile output{};
  if (status == ZelOk) status = OpenOutputFile(outputPath, output);
  if (status == ZelOk) {
    std::setvbuf(output.file, nullptr, _IONBF, 0);  // the sink's buffer is the only one
    status = WriteGif(conversion, *memory, WriteToFile, output.file);
    // CloseOutputFile is told whether the GIF was written in full. Its result replaces the status
    // only when writing succeeded, so the earlier failure is the one reported.
    const ZelStatus closed = CloseOutputFile(output, outputPath, status == ZelOk);
    if (status == ZelOk) status = closed;
  }
  // Reached on every path, even when the borrow gave null; ReturnEncodingMemory ignores null, and
  // otherwise keeps the block for the next call or frees it.
  ReturnEncodingMemory(memory);
  return status;
}

}  // namespace

extern "C" {

// The bitmap and the options are checked and prepared before WriteFile is called. A rejected
// picture returns its status and leaves the output path alone.
ZELLIB_API ZelStatus ZELLIB_CALL ZelWriteGifFile(const char* outputPath, const void* dibHeader,
                                                 size_t dibHeaderSize, const void* dibPixels,
                                                 size_t dibPixelsSize, const ZelGifOptions* options) {
  if (outputPath == nullptr) return ZelInvalidArgument;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  if (status != ZelOk) return status;
  return WriteFile(outputPath, conversion);
}

// The GIF options are turned into the extended options by ConvertOptionsFor and passed on with no
// report.
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFile(const void* bmp, size_t bmpSize,
                                                     const char* gifPath,
                                                     const ZelGifOptions* options) {
  const ZelConvertOptions convertOptions = ConvertOptionsFor(options);
  return ZelConvertBmpToFileEx(bmp, bmpSize, gifPath, &convertOptions, nullptr);
}

// Same as the call above, but the BMP is read from a path; no report is asked for.
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFile(const char* bmpPath, const char* gifPath,
                                                   const ZelGifOptions* options) {
  const ZelConvertOptions convertOptions = ConvertOptionsFor(options);
  return ZelConvertBmpFileEx(bmpPath, gifPath, &convertOptions, nullptr);
}

// Each step runs only if the one before it returned ZelOk. The report is filled only after the GIF
// is fully written, so a failed call leaves the report as it was.
ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFileEx(const void* bmp, size_t bmpSize,
                                                       const char* gifPath,
                                                       const ZelConvertOptions* options,
                                                       ZelConvertReport* report) {
  if (gifPath == nullptr) return ZelInvalidArgument;
  ZelConvertOptions settings;
  ZelStatus status = ReadConvertOptions(options, settings);
  Conversion conversion;
  if (status == ZelOk) status = PrepareBmpConversion(bmp, bmpSize, settings, conversion);
  if (status == ZelOk) status = WriteFile(gifPath, conversion);
  if (status == ZelOk) FillReport(conversion, report);
  return status;
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFileEx(const char* bmpPath, const char* gifPath,
                                                     const ZelConvertOptions* options,
                                                     ZelConvertReport* report) {
  // Both paths are checked before anything is opened, and the options are read before the BMP is
  // opened. Bad options therefore open no file.
  if (bmpPath == nullptr || gifPath == nullptr) return ZelInvalidArgument;
  ZelConvertOptions settings;
  ZelStatus status = ReadConvertOptions(options, settings);
  if (status != ZelOk) return status;
  InputFile input;
  status = OpenInputFile(bmpPath, gifPath, input);
  // From here on every path goes through CloseInputFile; the returns above all come before a
  // successful open.
  if (status != ZelOk) return status;
  {
    Conversion conversion;
    status = PrepareBmpConversion(input.bytes, input.size, settings, conversion);
    if (status == ZelOk) status = WriteFile(gifPath, conversion);
    if (status == ZelOk) FillReport(conversion, report);
  }  // the conversion lets go of the file's bytes before they are unmapped
  CloseInputFile(input);
  return status;
}

}  // extern "C"
