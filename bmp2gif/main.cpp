// bmp2gif: converts BMP files into GIF files through ZELLIB, several at once.
#include <cstdio>
#include <exception>
#include <new>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "animation_mode.h"
#include "arguments.h"
#include "batch.h"
#include "bitmap_to_gif.h"
#include "messages.h"
#include "progress.h"
#include "same_file.h"
#include "stopping.h"
#include "terminal.h"

namespace {

constexpr int ExitAllConverted = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsageError = 2;

int ReportUsageError(const std::string& text) {
  std::fprintf(stderr, "bmp2gif: %s\nTry 'bmp2gif --help' for more information.\n", text.c_str());
  return ExitUsageError;
}

bool WritesStandardOutput(const std::vector<FileJob>& jobs) {
  for (const FileJob& job : jobs) {
    if (job.outputPath == StandardStream) return true;
  }
  return false;
}

unsigned ThreadCount(const ParsedCommandLine& command) {
  if (command.threadCount != 0) return static_cast<unsigned>(command.threadCount);
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

// A progress line is worth drawing for several files or one large one.
bool ShowsProgress(const ParsedCommandLine& command) {
  if (command.verbosity == Verbosity::Quiet || !IsTerminal(stderr)) return false;
  if (command.jobs.size() > 1) return true;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(command.jobs[0].inputPath, error);
  return !error && size >= ProgressMinimumBytes;
}

int Run(int argumentCount, char** arguments) {
  const ParsedCommandLine command =
      ParseCommandLine(std::vector<std::string>(arguments + 1, arguments + argumentCount));
  switch (command.action) {
    case Action::UsageError:
      return ReportUsageError(command.usageError);
    case Action::ShowHelp:
      std::fputs(HelpText, stdout);
      return ExitAllConverted;
    case Action::ShowVersion:
      std::printf("bmp2gif %s\n", ZelVersion());  // the library it runs with
      return ExitAllConverted;
    case Action::Convert:
      break;
  }
  UseBinaryStandardStreams();
  if (WritesStandardOutput(command.jobs) && IsTerminal(stdout)) {
    return ReportUsageError("will not write a GIF to a terminal; redirect standard output or use -o FILE");
  }
  for (const FileJob& job : command.jobs) {
    if (job.outputPath != StandardStream && IsTerminalPath(job.outputPath)) {
      return ReportUsageError("will not write a GIF to the terminal " + job.outputPath);
    }
  }
  const std::string sameFile = SameFileProblem(command.jobs);
  if (!sameFile.empty()) return ReportUsageError(sameFile);

  CatchStopSignals();
  if (command.animation.enabled) {
    ProgressLine frames(ShowsProgress(command) ? stderr : nullptr, command.jobs.size(), Counted::Frames);
    const int status = MakeAnimation(command, frames);
    // A signal during the last frame's writing: the GIF is whole, and kept.
    if (StopSignal() != 0) EndBySignal(StopSignal());
    return status;
  }
  ZelConvertOptions options = MakeConvertOptions(command.settings);
  // One file with a processor to spare has its rows made ahead of its encoding.
  const unsigned threadCount = ThreadCount(command);
  if (command.jobs.size() == 1 && threadCount > 1) options.threads = 2;
  ProgressLine progress(ShowsProgress(command) ? stderr : nullptr, command.jobs.size());
  bool allConverted = true;
  ConvertAll(command.jobs, options, command.strict, threadCount, progress,
             [&](size_t index, const FileResult& result) {
               const FileJob& job = command.jobs[index];
               if (result.status == ZelCancelled) {
                 allConverted = false;  // stopped by a signal: no message
               } else if (result.status != ZelOk) {
                 allConverted = false;
                 progress.Clear();
                 std::fprintf(stderr, "bmp2gif: %s\n", FailureLine(job, result).c_str());
               } else {
                 const std::string warning = WarningLine(job, result);
                 if (!warning.empty() || command.verbosity == Verbosity::Verbose) progress.Clear();
                 if (!warning.empty()) std::fprintf(stderr, "bmp2gif: %s\n", warning.c_str());
                 if (command.verbosity == Verbosity::Verbose) {
                   std::fprintf(stderr, "bmp2gif: %s\n", VerboseLine(job, result).c_str());
                 }
               }
             });
  progress.Clear();
  // Every conversion has ended and removed its temporary file: the program
  // now ends as the signal asked.
  if (StopSignal() != 0) EndBySignal(StopSignal());
  return allConverted ? ExitAllConverted : ExitSomeFailed;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  // Each file's conversion turns running out of memory into its own
  // message; this catches what is left (the command line, the messages).
  try {
    return Run(argumentCount, arguments);
  } catch (const std::bad_alloc&) {
    std::fputs("bmp2gif: not enough memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bmp2gif: %s\n", error.what());
  }
  return ExitSomeFailed;
}
