#include "progress.h"

#include <algorithm>
#include <string>

#include "terminal.h"

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr size_t UnknownWidth = 80;  // columns assumed when the terminal does not say

struct RateUnit {
  uint64_t bytes;  // bytes per second that make one unit
  const char* name;
};
constexpr RateUnit RateUnits[] = {{1000000000, "GB/s"}, {1000000, "MB/s"}, {1000, "kB/s"}};

// "3.4 MB/s", in integers so that it rounds down the same everywhere.
std::string RateText(uint64_t bytes, uint64_t microseconds) {
  const uint64_t perSecond = microseconds == 0 ? 0 : bytes * 1000000 / microseconds;
  for (const RateUnit& unit : RateUnits) {
    if (perSecond >= unit.bytes) {
      const uint64_t tenths = perSecond / (unit.bytes / 10);
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit.name;
    }
  }
  return std::to_string(perSecond) + " B/s";
}

// The characters a line may take: the terminal's width but the last column,
// where a character wraps on some terminals. Asked each time, as a window
// can be resized.
size_t LineRoom(std::FILE* stream) {
  const size_t columns = TerminalColumns(stream);
  return (columns > 1 ? columns : UnknownWidth) - 1;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, size_t fileCount, Counted counted)
    : stream_(stream), fileCount_(fileCount), counted_(counted), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::Update(size_t filesDone, uint64_t bytesDone, unsigned rowsDone, unsigned rowsTotal) {
  if (stream_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawnLength_ != 0 && now - lastDrawn_ < RedrawInterval) return;
  // In microseconds: small files converted from a cache may all take less
  // than a millisecond.
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start_);
  std::string line = "bmp2gif: ";
  if (counted_ == Counted::Frames) {
    line += std::to_string(filesDone) + " of " + std::to_string(fileCount_) + " frames";
  } else if (fileCount_ == 1) {
    const uint64_t percent = rowsTotal == 0 ? 0 : uint64_t{rowsDone} * 100 / rowsTotal;
    line += std::to_string(percent) + "% of the rows";
  } else {
    line += std::to_string(filesDone) + " of " + std::to_string(fileCount_) + " files";
  }
  // No rate before any bytes are done or any time has passed: it would read "0 B/s".
  if (bytesDone != 0 && elapsed.count() != 0) line += ", " + RateText(bytesDone, static_cast<uint64_t>(elapsed.count()));
  const size_t room = LineRoom(stream_);
  if (line.size() > room) line.resize(room);
  const size_t length = line.size();
  // Spaces cover what is left of a longer line drawn before.
  if (length < drawnLength_) line.append(std::min(drawnLength_, room) - length, ' ');
  std::fputs(("\r" + line).c_str(), stream_);
  std::fflush(stream_);
  drawnLength_ = length;
  lastDrawn_ = now;
}

void ProgressLine::Clear() {
  if (drawnLength_ == 0) return;
  std::fputs(("\r" + std::string(std::min(drawnLength_, LineRoom(stream_)), ' ') + "\r").c_str(), stream_);
  std::fflush(stream_);
  drawnLength_ = 0;
}
