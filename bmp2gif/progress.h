// The progress line on a terminal: "bmp2gif: 12 of 400 files, 3.4 MB/s"
// (the BMP bytes converted per second since the start, those of files under
// way counted by their rows encoded), or for a single file "bmp2gif: 37% of
// the rows, 3.4 MB/s". It is cut to the terminal's width so that it never
// wraps, redrawn in place with '\r' and cleared (overwritten with spaces)
// before any other message and at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Whether a run shows the line: on a terminal, for more than one file or one
// of at least this many bytes (smaller runs end before a line is any use).
constexpr uint64_t ProgressMinimumBytes = uint64_t{4} << 20;

// What the line counts: files (a single one by its rows), or the frames of
// an animation ("bmp2gif: 3 of 40 frames").
enum class Counted { Files, Frames };

class ProgressLine {
 public:
  // stream: where to draw; nullptr: the line is never drawn.
  ProgressLine(std::FILE* stream, size_t fileCount, Counted counted = Counted::Files);

  // Redraws the line when it is due (at most every RedrawInterval, and at
  // once after a Clear). rowsDone and rowsTotal: the first file's rows
  // encoded, shown when it is the only file.
  void Update(size_t filesDone, uint64_t bytesDone, unsigned rowsDone, unsigned rowsTotal);
  // Removes the line, so that a message can be written on a clean line.
  void Clear();

 private:
  std::FILE* stream_;
  size_t fileCount_;
  Counted counted_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  size_t drawnLength_ = 0;  // characters on the line now; 0: nothing drawn
};
