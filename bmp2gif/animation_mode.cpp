#include "animation_mode.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
  const std::string line = result.status == ZelFrameSizeMismatch
                               ? ShownInput(job.inputPath) + ": not the size of the first frame"
                               : FailureLine(job, result);
  std::fprintf(stderr, "bmp2gif: %s\n", line.c_str());
  return ExitFailed;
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
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<unsigned char> bmp;
    if (!ReadInput(frames[i].inputPath, bmp, result.systemError)) {
      result.status = ZelCannotOpenBitmap;
    } else if (command.strict && RefusedAsShort(bmp, bmp.size(), result)) {
      // result says where the pixels end
    } else {
      errno = 0;
      result.status = ZelAddBmpFrame(animation, bmp.data(), bmp.size(), FrameDelay(command.animation, i));
    }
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
