// One file's conversion through the library, timed and measured.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "arguments.h"
#include "bitmap_to_gif.h"

struct FileResult {
  ZelStatus status = ZelOk;
  int systemError = 0;         // errno of a failed read or write, bmp2gif's own or the library's, else 0
  int paletteEntries = 0;      // for ZelIndexWithoutPalette: the entries of the file's palette, 0: none
  ZelConvertReport report{};   // filled on ZelOk; rowsFound and height also when --strict refused the file
  uint64_t bytesIn = 0;        // the BMP's size
  uint64_t bytesOut = 0;       // the GIF's size; 0 when it went to a device
  uint32_t milliseconds = 0;
};

// How far one conversion has come, written by the converting thread and
// read by the one that draws the progress line.
struct RowProgress {
  std::atomic<unsigned> rowsDone{0};
  std::atomic<unsigned> rowsTotal{0};
};

// The first limit bytes (fewer when it ends) of standard input ("-") or of
// the file at path; false with the errno of the failure.
bool ReadInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut, size_t limit);

// The BMP at path (or standard input) in memory: its headers, then no more
// bytes than they say a conversion reads (where the rows end; for a
// compressed stream 16 bytes a pixel and 16 MiB more), so that a device or
// pipe that never ends is read no further. False with the errno of the failure.
bool ReadBmpInput(const std::string& path, std::vector<unsigned char>& bytesOut, int& errorOut);

// --strict: true for a BMP whose pixels end before its headers say, with
// result's status ZelTruncatedBitmap and its report's height and rowsFound.
// head: at least the file's headers; fileSize: the whole file's size.
bool RefusedAsShort(const std::vector<unsigned char>& head, uint64_t fileSize, FileResult& result);

// Whether these first bytes start a run-length, Huffman, JPEG or PNG
// stream, whose end only reading it shows.
bool IsCompressedStream(const std::vector<unsigned char>& head);
// --strict for such a stream: the whole BMP converted once, its GIF dropped
// (options may be null); true, as RefusedAsShort, when its rows end early.
// The rows are then read twice.
bool StreamRefusedAsShort(const std::vector<unsigned char>& bmp, const ZelConvertOptions* options,
                          FileResult& result);

// The library's settings for these command-line settings.
ZelConvertOptions MakeConvertOptions(const PictureSettings& settings);

// Converts job.inputPath to job.outputPath. A regular file to a file goes
// through ZelConvertBmpFileEx; standard input, pipes and devices are read
// into memory first (ReadBmpInput), and standard output gets ZelConvertBmpEx's
// bytes. Memory that runs out is ZelOutOfMemory, never an exception.
// The conversion stops (ZelCancelled) once a stop signal has come. With
// strict, a file whose pixels end early fails (ZelTruncatedBitmap) and no
// GIF is written. Safe to call on several threads at once (for different
// outputs).
FileResult ConvertFile(const FileJob& job, const ZelConvertOptions& options, bool strict,
                       RowProgress& progress);
