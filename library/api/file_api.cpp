// The reentrant interface's files: a GIF file is replaced only once it is
// complete, and a BMP file is mapped rather than copied. A failure to open,
// read or write a file leaves the system's reason in the report.
#include <cerrno>
#include <cstddef>

#include "bitmap_to_gif.h"
#include "api/conversion.h"
#include "reading/input_file.h"
#include "writing/output_file.h"

namespace {

ZelStatus WriteFile(const char* outputPath, Conversion& conversion, int& systemError) {
  // The memory first: no file is touched for a conversion that cannot run.
  EncodingMemory* memory = BorrowEncodingMemory();
  ZelStatus status = memory != nullptr ? ZelOk : ZelOutOfMemory;
  OutputFile output{};
  if (status == ZelOk) status = OpenOutputFile(outputPath, output);
  if (status == ZelOk) {
    status = WriteGif(conversion, *memory, WriteToOutput, &output);
    const ZelStatus closed = CloseOutputFile(output, status == ZelOk);
    if (status == ZelOk) status = closed;
  }
  // A GIF held in memory to be written in place that found no more memory.
  if (status == ZelWriteFailed && output.error == ENOMEM) status = ZelOutOfMemory;
  systemError = output.error;
  ReturnEncodingMemory(memory);
  return status;
}

// The report's systemError, for a caller whose structure has it.
void ReportSystemError(ZelConvertReport* report, int systemError) {
  if (report != nullptr && report->structSize >= offsetof(ZelConvertReport, systemError) + sizeof(int)) {
    report->systemError = systemError;
  }
}

}  // namespace

extern "C" {

ZELLIB_API ZelStatus ZELLIB_CALL ZelWriteGifFile(const char* outputPath, const void* dibHeader,
                                                 size_t dibHeaderSize, const void* dibPixels,
                                                 size_t dibPixelsSize, const ZelGifOptions* options) {
  if (outputPath == nullptr) return ZelInvalidArgument;
  Conversion conversion;
  const ZelStatus status =
      PrepareConversion(dibHeader, dibHeaderSize, dibPixels, dibPixelsSize, options, conversion);
  if (status != ZelOk) return status;
  int systemError = 0;
  return WriteFile(outputPath, conversion, systemError);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFile(const void* bmp, size_t bmpSize,
                                                     const char* gifPath,
                                                     const ZelGifOptions* options) {
  const ZelConvertOptions convertOptions = ConvertOptionsFor(options);
  return ZelConvertBmpToFileEx(bmp, bmpSize, gifPath, &convertOptions, nullptr);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFile(const char* bmpPath, const char* gifPath,
                                                   const ZelGifOptions* options) {
  const ZelConvertOptions convertOptions = ConvertOptionsFor(options);
  return ZelConvertBmpFileEx(bmpPath, gifPath, &convertOptions, nullptr);
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpToFileEx(const void* bmp, size_t bmpSize,
                                                       const char* gifPath,
                                                       const ZelConvertOptions* options,
                                                       ZelConvertReport* report) {
  int systemError = 0;
  ZelStatus status = gifPath != nullptr ? ZelOk : ZelInvalidArgument;
  ZelConvertOptions settings;
  if (status == ZelOk) status = ReadConvertOptions(options, settings);
  Conversion conversion;
  if (status == ZelOk) status = PrepareBmpConversion(bmp, bmpSize, settings, conversion);
  if (status == ZelOk) status = WriteFile(gifPath, conversion, systemError);
  if (status == ZelOk) FillReport(conversion, report);
  ReportSystemError(report, systemError);
  return status;
}

ZELLIB_API ZelStatus ZELLIB_CALL ZelConvertBmpFileEx(const char* bmpPath, const char* gifPath,
                                                     const ZelConvertOptions* options,
                                                     ZelConvertReport* report) {
  int systemError = 0;
  ZelStatus status = bmpPath != nullptr && gifPath != nullptr ? ZelOk : ZelInvalidArgument;
  ZelConvertOptions settings;
  if (status == ZelOk) status = ReadConvertOptions(options, settings);
  InputFile input{};
  if (status == ZelOk) {
    status = OpenInputFile(bmpPath, gifPath, input);
    // The file's open failed, and nothing since has touched errno.
    if (status == ZelCannotOpenBitmap) systemError = errno;
  }
  if (status == ZelOk) {
    {
      Conversion conversion;
      status = PrepareBmpConversion(input.bytes, input.size, settings, conversion);
      if (status == ZelOk) status = WriteFile(gifPath, conversion, systemError);
      if (status == ZelOk) FillReport(conversion, report);
    }  // the conversion lets go of the file's bytes before they are unmapped
    CloseInputFile(input);
  }
  ReportSystemError(report, systemError);
  return status;
}

}  // extern "C"
