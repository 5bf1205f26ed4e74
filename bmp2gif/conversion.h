// One file's conversion through the library, timed and measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arguments.h"
#include "bitmap_to_gif.h"

struct FileResult {
  ZelStatus status = ZelOk;
  int readError = 0;           // errno of a read bmp2gif made itself, else 0
  ZelConvertReport report{};   // filled on ZelOk
  uint64_t bytesIn = 0;        // the BMP's size
  uint64_t bytesOut = 0;       // the GIF's size; 0 when it went to a device
  uint32_t milliseconds = 0;
};

// Standard input ("-"), or the file at path, whole in memory; false with
// the errno of the failure.
bool ReadInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut);

// The library's settings for these command-line settings.
ZelConvertOptions MakeConvertOptions(const PictureSettings& settings);

// Converts job.inputPath to job.outputPath. A regular file to a file goes
// through ZelConvertBmpFileEx; standard input, pipes and devices are read
// whole into memory first, and standard output gets ZelConvertBmpEx's bytes.
// Safe to call on several threads at once (for different outputs).
FileResult ConvertFile(const FileJob& job, const ZelConvertOptions& options);
