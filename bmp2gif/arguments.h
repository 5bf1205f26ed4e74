// bmp2gif's command line, read into the files to convert and the settings.
// Parsing never prints or ends the process: a usage error comes back as text.
#pragma once

#include <string>
#include <vector>

#include "animation_arguments.h"

// "-" as an input reads standard input; as an output, writes standard output.
constexpr char StandardStream[] = "-";

struct FileJob {
  std::string inputPath;   // as given; "-": standard input
  std::string outputPath;  // given with -o, or derived; "-": standard output
};

// What the GIFs are asked to be; anything not given keeps the library's default.
struct PictureSettings {
  bool interlaced = false;
  int transparentIndex = -1;  // a palette index 0..255; -1: no transparency
  int maxColours = 0;         // 2..256; 0: the library's default
  bool dither = true;
  bool legacyPalette = false; // the original converter's palette rule
  int lossy = 0;              // 0..200: lossy LZW (ZelConvertOptions.lossy); 0 lossless
};

enum class Verbosity { Quiet, Normal, Verbose };

enum class Action { Convert, ShowHelp, ShowVersion, UsageError };

struct ParsedCommandLine {
  Action action = Action::Convert;
  std::string usageError;       // what is wrong, for Action::UsageError
  std::vector<FileJob> jobs;    // in the order given
  PictureSettings settings;
  int threadCount = 0;          // from -j; 0: one per processor
  Verbosity verbosity = Verbosity::Normal;
  bool strict = false;          // a file whose pixels end early fails instead of a warning
  AnimationRequest animation;   // with --animate, jobs are the frames, all to one output
};

// arguments: the words after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The GIF path beside an input: "NAME.bmp" (any case) gives "NAME.gif",
// any other name gets ".gif" appended.
std::string GifPathFor(const std::string& inputPath);
