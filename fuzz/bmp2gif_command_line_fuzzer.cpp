// bmp2gif's command line: the input bytes, split at NUL bytes, are the
// arguments. Parsing gives either a usage error with its text, or help,
// version, or files to convert whose settings are in range and whose GIFs
// are all different and never overwrite their own inputs; with --animate,
// frames that all go to one GIF (whether it is one of them is checked with
// the files themselves, after parsing).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "argument_bytes.h"
#include "arguments.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = ArgumentsFrom(data, size, {});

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
  return 0;
}
