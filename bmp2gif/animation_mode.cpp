#include "animation_mode.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "conversion.h"
#include "messages.h"
#include "stopping.h"

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitFailed = 1;
// Browsers show a frame of 0 or 1 hundredths for 10.
constexpr int ShortestHonouredDelay = 2;

int ZELLIB_CALL WriteToStandardOutput(void*, const unsigned char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, stdout) != count;
}

// The system's reason for a failed output, which the library leaves in errno.
int OutputError(ZelStatus status) {
  if (status != ZelCannotOpenOutput && status != ZelWriteFailed) return 0;
  return errno != 0 ? errno : EIO;
}

ZelAnimationOptions AnimationOptions(const ParsedCommandLine& command) {
  ZelAnimationOptions options;
  ZelInitAnimationOptions(&options);
  options.plays = command.animation.plays;
  if (command.settings.maxColours != 0) options.maxColours = command.settings.maxColours;
  options.dither = command.settings.dither ? 1 : 0;
  options.interlaced = command.settings.interlaced ? 1 : 0;
  options.lossy = command.settings.lossy;
  return options;
}

bool HasShortDelay(const ParsedCommandLine& command) {
  for (size_t i = 0; i < command.jobs.size(); ++i) {
    if (FrameDelay(command.animation, i) < ShortestHonouredDelay) return true;
  }
  return false;
}

int Fail(ProgressLine& progress, const FileJob& job, const FileResult& result) {
  progress.Clear();
  std::fprintf(stderr, "bmp2gif: %s\n", FailureLine(job, result).c_str());
  return ExitFailed;
}

// Reads frame i into bmp and adds it to the animation, with the outcome in
// result. Memory that runs out is ZelOutOfMemory.
void AddFrame(const ParsedCommandLine& command, size_t i, ZelAnimation* animation, std::vector<unsigned char>& bmp,
              FileResult& result) {
  try {
    if (!ReadBmpInput(command.jobs[i].inputPath, bmp, result.systemError)) {
      result.status = ZelCannotOpenBitmap;
    } else if (command.strict &&
               (RefusedAsShort(bmp, bmp.size(), result) || StreamRefusedAsShort(bmp, nullptr, result))) {
      // result says where the pixels end
    } else {
      errno = 0;
      result.status = ZelAddBmpFrame(animation, bmp.data(), bmp.size(), FrameDelay(command.animation, i));
    }
  } catch (const std::bad_alloc&) {
    result.status = ZelOutOfMemory;
  } catch (const std::length_error&) {  // more than a vector can hold
    result.status = ZelOutOfMemory;
  }
}

struct Screen {
  int width = 0;  // 0 before the first frame
  int height = 0;
};

// The first frame's size sets the screen; a later frame of another size,
// which the library places at the screen's top left, gets a line.
void NotePlacement(const FileJob& job, const std::vector<unsigned char>& bmp, Screen& screen,
                   ProgressLine& progress) {
  ZelBmpInfo info;
  if (ZelReadBmpInfo(bmp.data(), bmp.size(), &info) != ZelOk) return;
  const int height = std::abs(info.height);  // negative: rows top first
  if (screen.width == 0) {
    screen = {info.width, height};
    return;
  }
  if (info.width == screen.width && height == screen.height) return;
  progress.Clear();
  std::fprintf(stderr, "bmp2gif: %s\n", PlacementLine(job, info.width, height, screen.width, screen.height).c_str());
}

}  // namespace

int MakeAnimation(const ParsedCommandLine& command, ProgressLine& progress) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<FileJob>& frames = command.jobs;
  const std::string& output = frames.front().outputPath;
  if (HasShortDelay(command) && command.verbosity != Verbosity::Quiet) {
    std::fputs("bmp2gif: warning: most browsers show a frame of under 20ms (2cs) for 100ms\n", stderr);
  }
  const ZelAnimationOptions options = AnimationOptions(command);
  ZelAnimation* animation = nullptr;
  FileResult result;
  errno = 0;
  result.status = output == StandardStream
                      ? ZelStartAnimationTo(&options, WriteToStandardOutput, nullptr, &animation)
                      : ZelStartAnimationFile(output.c_str(), &options, &animation);
  if (result.status != ZelOk) {
    result.systemError = OutputError(result.status);
    return Fail(progress, frames.front(), result);
  }

  uint64_t bytesIn = 0;
  Screen screen;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<unsigned char> bmp;
    AddFrame(command, i, animation, bmp, result);
    // A stop signal is heeded between frames: the unfinished GIF's temporary
    // file goes with the animation, and the program ends as the signal asked.
    if (StopSignal() != 0) {
      ZelAbandonAnimation(animation);
      progress.Clear();
      EndBySignal(StopSignal());
    }
    if (result.status != ZelOk) {
      if (result.systemError == 0) result.systemError = OutputError(result.status);
      ZelAbandonAnimation(animation);
      return Fail(progress, frames[i], result);
    }
    if (command.verbosity == Verbosity::Verbose) NotePlacement(frames[i], bmp, screen, progress);
    bytesIn += bmp.size();
    progress.Update(i + 1, bytesIn, 0, 0);
  }
  errno = 0;
  result.status = ZelFinishAnimation(animation, nullptr, nullptr);
  if (result.status == ZelOk && output == StandardStream && std::fflush(stdout) != 0) {
    result.status = ZelWriteFailed;
  }
  if (result.status != ZelOk) {
    result.systemError = OutputError(result.status);
    return Fail(progress, frames.back(), result);
  }

  if (command.verbosity == Verbosity::Verbose) {
    std::error_code error;
    const uintmax_t bytesOut = output == StandardStream ? 0 : std::filesystem::file_size(output, error);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    progress.Clear();
    std::fprintf(stderr, "bmp2gif: %llu frames -> %s: %llu -> %llu bytes, %lld ms\n",
                 static_cast<unsigned long long>(frames.size()),
                 output == StandardStream ? "standard output" : output.c_str(),
                 static_cast<unsigned long long>(bytesIn), static_cast<unsigned long long>(error ? 0 : bytesOut),
                 static_cast<long long>(milliseconds));
  }
  return ExitWritten;
}
