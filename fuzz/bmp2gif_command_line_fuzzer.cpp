// bmp2gif's command line and its reading of one file. The input bytes up
// to the first two NUL bytes in a row, split at NUL bytes, are the
// arguments. Parsing gives either a usage error with its text, or help,
// version, or files to convert whose settings are in range and whose GIFs
// are all different and never overwrite their own inputs; with --animate,
// frames that all go to one GIF (whether it is one of them is checked with
// the files themselves, after parsing).
//
// The bytes after the two NULs, when there are any, are a BMP file that
// bmp2gif converts with the parsed settings (the defaults without them)
// three times: from a regular file (mapped by the library), from a FIFO and
// from a pipe (both read by bmp2gif as they arrive, as far as the BMP goes).
// The three give the same outcome: status, report, palette told and GIF.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "argument_bytes.h"
#include "arguments.h"
#include "bitmap_to_gif.h"
#include "conversion.h"

namespace {

constexpr uint64_t PixelLimit = 65536;  // larger pictures cost the time in encoding
std::string folder;

bool EndsWithGif(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".gif") == 0;
}

// An animation's frames all go to the one GIF named by -o.
void CheckFrames(const ParsedCommandLine& parsed) {
  const std::string& output = parsed.jobs.front().outputPath;
  for (const FileJob& job : parsed.jobs) {
    if (job.outputPath != output) __builtin_trap();
  }
  const AnimationRequest& animation = parsed.animation;
  if (animation.delayMs < 0 || animation.delayMs > 655350 || animation.framesPerSecond < 0 || animation.plays < 0) {
    __builtin_trap();
  }
}

void CheckJobs(const ParsedCommandLine& parsed) {
  if (parsed.jobs.empty() || !parsed.usageError.empty()) __builtin_trap();
  if (parsed.animation.enabled) CheckFrames(parsed);
  size_t standardInputs = 0;
  std::set<std::string> outputs;
  for (const FileJob& job : parsed.jobs) {
    if (job.inputPath.empty() || job.outputPath.empty()) __builtin_trap();
    // Each GIF written once.
    if (!outputs.insert(job.outputPath).second && !parsed.animation.enabled) __builtin_trap();
    if (job.inputPath == StandardStream) ++standardInputs;
    // A GIF path of bmp2gif's own making ends in ".gif" and is not the input.
    if (parsed.jobs.size() > 1 && !parsed.animation.enabled && job.inputPath != StandardStream &&
        (!EndsWithGif(job.outputPath) || job.outputPath == job.inputPath)) {
      __builtin_trap();
    }
  }
  if (standardInputs > 1) __builtin_trap();
  const PictureSettings& settings = parsed.settings;
  if (settings.transparentIndex < -1 || settings.transparentIndex > 255) __builtin_trap();
  if (settings.maxColours != 0 && (settings.maxColours < 2 || settings.maxColours > 256)) __builtin_trap();
  if (parsed.threadCount < 0 || parsed.threadCount > 1024) __builtin_trap();
}

struct Outcome {
  FileResult result;
  std::vector<uint8_t> gif;
};

// Writes the bytes to a descriptor's path (a FIFO opened for writing, or a
// pipe's writing end) on a thread of its own, until the reader has them all
// or goes.
std::thread Feed(const uint8_t* bytes, size_t size, int descriptor, const std::string& fifo) {
  return std::thread([=] {
    int out = descriptor;
    while (out < 0) {
      out = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (out < 0 && errno != EINTR) __builtin_trap();
    }
    for (size_t done = 0; done < size;) {
      const ssize_t written = write(out, bytes + done, size - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;  // the reader has what it wanted
      done += static_cast<size_t>(written);
    }
    close(out);
  });
}

Outcome Convert(const std::string& input, const ParsedCommandLine& parsed) {
  const bool settings = parsed.action == Action::Convert;
  const ZelConvertOptions options = MakeConvertOptions(settings ? parsed.settings : PictureSettings{});
  RowProgress progress;
  Outcome outcome;
  const std::string gif = folder + "/out.gif";
  // libFuzzer's alarm, which has no SA_RESTART, goes to the writing thread
  // instead of interrupting bmp2gif's opening and reading.
  sigset_t alarm, before;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, &before);
  outcome.result = ConvertFile(FileJob{input, gif}, options, settings && parsed.strict, progress);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  FILE* file = std::fopen(gif.c_str(), "rb");
  if (file != nullptr) {
    for (int c; (c = std::fgetc(file)) != EOF;) outcome.gif.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
  }
  std::remove(gif.c_str());
  return outcome;
}

void CheckSameOutcome(const Outcome& first, const Outcome& second) {
  const FileResult& a = first.result;
  const FileResult& b = second.result;
  if (a.status != b.status || a.paletteEntries != b.paletteEntries || first.gif != second.gif) __builtin_trap();
  if (a.report.height != b.report.height || a.report.rowsFound != b.report.rowsFound) __builtin_trap();
}

void ConvertFromEachSource(const uint8_t* bmp, size_t size, const ParsedCommandLine& parsed) {
  ZelBmpInfo info;
  if (ZelReadBmpInfo(bmp, size, &info) == ZelOk &&
      uint64_t(info.width) * uint64_t(std::abs(int64_t{info.height})) > PixelLimit) {
    return;
  }
  const std::string regular = folder + "/in.bmp", fifo = folder + "/fifo.bmp";
  FILE* file = std::fopen(regular.c_str(), "wb");
  if (file == nullptr || std::fwrite(bmp, 1, size, file) != size || std::fclose(file) != 0) __builtin_trap();
  const Outcome mapped = Convert(regular, parsed);
  // Reading never fails, and a small picture never runs out of memory.
  if (mapped.result.status == ZelCannotOpenBitmap || mapped.result.status == ZelOutOfMemory) __builtin_trap();

  std::thread fifoWriter = Feed(bmp, size, -1, fifo);
  const Outcome fromFifo = Convert(fifo, parsed);
  // A writer still waiting for a reader (had the FIFO not been opened) is let go.
  close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  fifoWriter.join();
  CheckSameOutcome(mapped, fromFifo);

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) __builtin_trap();
  std::thread pipeWriter = Feed(bmp, size, ends[1], "");
  const Outcome fromPipe = Convert("/dev/fd/" + std::to_string(ends[0]), parsed);
  close(ends[0]);  // a writer still waiting for a reader that stopped gets EPIPE
  pipeWriter.join();
  CheckSameOutcome(mapped, fromPipe);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/bmp2gif-fuzz-XXXXXX";
  if (mkdtemp(name) == nullptr) __builtin_trap();
  folder = name;
  if (mkfifo((folder + "/fifo.bmp").c_str(), 0600) != 0) __builtin_trap();
  std::signal(SIGPIPE, SIG_IGN);  // a reader that has what it wanted closes its end
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t separator[] = {0, 0};
  const uint8_t* bmp = std::search(data, data + size, separator, separator + 2);
  std::vector<std::string> arguments = ArgumentsFrom(data, static_cast<size_t>(bmp - data), {});

  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.action) {
    case Action::UsageError:
      if (parsed.usageError.empty()) __builtin_trap();
      break;
    case Action::ShowHelp:
    case Action::ShowVersion:
      if (!parsed.usageError.empty()) __builtin_trap();
      break;
    case Action::Convert:
      CheckJobs(parsed);
      break;
  }
  if (bmp != data + size) ConvertFromEachSource(bmp + 2, static_cast<size_t>(data + size - bmp - 2), parsed);
  return 0;
}
