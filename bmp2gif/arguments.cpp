/*
 * Turns the words after the program name into a ParsedCommandLine. A Parser reads the words once.
 * It applies each option as it comes, looking up long and short names in one table, and keeps
 * every other word as an input. It then picks the action and builds a FileJob for each input.
 * Because options are applied in order, a later one overrides an earlier one: "-v -q" ends quiet.
 * Every usage error goes through Fail, which records the message and stops at the first problem.
 */
#include "arguments.h"

#include <cstddef>
#include <set>

namespace {

constexpr char BmpEnding[] = ".bmp";
// sizeof counts the closing '\0', so subtracting one gives 4, the length of ".bmp".
constexpr size_t BmpEndingLength = sizeof BmpEnding - 1;
constexpr char GifEnding[] = ".gif";

constexpr int MinColours = 2;
constexpr int MaxColours = 256;
constexpr int MaxLossy = 200;  // ZelConvertOptions.lossy
constexpr int MaxPaletteIndex = 255;
constexpr int MaxThreads = 1024;
constexpr int MaxFramesPerSecond = 100;  // a frame of at least a hundredth of a second
constexpr int MaxPlays = 65536;          // the loop block's 16-bit count of repeats, plus the first play

enum class OptionId {
  Output, Jobs, Verbose, Quiet, Interlace, Transparent, Colours, NoDither, LegacyPalette, Strict,
  Help, Version, Animate, Delay, FramesPerSecond, Loop, Lossy
};

struct OptionSpec {
  const char* longName;  // after "--"
  char shortName;        // after "-"; '\0': none
  bool takesValue;
  OptionId id;
  // The shortest start that stands for it: an option added later does not
  // take a shortened name that has stood for another ("--lo" is --loop).
  size_t shortestStart = 1;
};

// A shortened long name must be the start of only one option. "--col" fits both spellings of
// Colours and is accepted. Lossy's shortestStart of 3 means "--lo" matches only loop and "--los"
// is needed for lossy.
constexpr OptionSpec Options[] = {
    {"output", 'o', true, OptionId::Output},
    {"jobs", 'j', true, OptionId::Jobs},
    {"verbose", 'v', false, OptionId::Verbose},
    {"quiet", 'q', false, OptionId::Quiet},
    {"interlace", '\0', false, OptionId::Interlace},
    {"transparent", '\0', true, OptionId::Transparent},
    {"colors", '\0', true, OptionId::Colours},
    {"colours", '\0', true, OptionId::Colours},
    {"no-dither", '\0', false, OptionId::NoDither},
    {"legacy-palette", '\0', false, OptionId::LegacyPalette},
    {"strict", '\0', false, OptionId::Strict},
    {"help", 'h', false, OptionId::Help},
    {"version", '\0', false, OptionId::Version},
    {"animate", '\0', false, OptionId::Animate},
    {"delay", '\0', true, OptionId::Delay},
    {"fps", '\0', true, OptionId::FramesPerSecond},
    {"loop", '\0', true, OptionId::Loop},
    {"lossy", '\0', true, OptionId::Lossy, 3},
};

// The option name stands for: its whole name, or the start of only one
// option's (two spellings of one option count as one). Null, with what is
// wrong in problemOut, for none or several.
const OptionSpec* FindLong(const std::string& name, std::string& problemOut) {
  // An exact name returns at once, even when it is also the start of a longer name. "--l" fits
  // legacy-palette and loop, with lossy skipped because 1 < 3, so it is reported as ambiguous with
  // both listed. An empty name, as in "--=x", is shorter than every shortestStart and is unknown.
  const OptionSpec* found = nullptr;
  bool ambiguous = false;
  std::string candidates;
  for (const OptionSpec& option : Options) {
    if (name == option.longName) return &option;
    if (name.size() < option.shortestStart || std::string(option.longName).compare(0, name.size(), name) != 0) {
      continue;
    }
    candidates += std::string(candidates.empty() ? "" : ", ") + "'--" + option.longName + "'";
    if (found != nullptr && found->id != option.id) ambiguous = true;
    if (found == nullptr) found = &option;
  }
  if (ambiguous) {
    problemOut = "option '--" + name + "' is ambiguous; it could be " + candidates;
    return nullptr;
  }
  if (found == nullptr) problemOut = "unknown option '--" + name + "'";
  return found;
}

// The '\0' test keeps a NUL byte in the word from matching the options that have no short letter.
const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : Options) {
    if (option.shortName != '\0' && name == option.shortName) return &option;
  }
  return nullptr;
}

// A decimal number of plain digits within minimum..maximum.
bool ReadNumber(const std::string& text, int minimum, int maximum, int& valueOut) {
  // Accepts no sign, space or empty text, but does accept leading zeros: "0045" gives 45.
  if (text.empty()) return false;
  long long value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + (digit - '0');
    // Checking against maximum after each digit bounds value at maximum*10+9, well inside long
    // long.
    if (value > maximum) return false;  // also keeps value from overflowing
  }
  if (value < minimum) return false;
  valueOut = static_cast<int>(value);
  return true;
}

bool EndsWithBmpInAnyCase(const std::string& path) {
  if (path.size() < BmpEndingLength) return false;
  for (size_t i = 0; i < BmpEndingLength; ++i) {
    // ASCII case folding of the last four characters, so "photo.BMP" and "photo.Bmp" both match.
    char c = path[path.size() - BmpEndingLength + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != BmpEnding[i]) return false;
  }
  return true;
}

class Parser {
 public:
  ParsedCommandLine Parse(const std::vector<std::string>& arguments) {
    // MakeJobs runs only when every word was read. result_ comes back either way, with action
    // UsageError and its message after a failure.
    if (ReadWords(arguments)) MakeJobs();
    return result_;
  }

 private:
  // Reads options and inputs; false after a usage error.
  bool ReadWords(const std::vector<std::string>& arguments);
  // Decides the action and pairs each input with its output; false after a
  // usage error.
  bool MakeJobs();
  // --animate: every input a frame, in order, of the one -o names.
  bool MakeAnimationJobs();
  // Applies one option; false after a usage error.
  bool Apply(const OptionSpec& option, const std::string& shownName, const std::string& value);
  // Always false, so callers can write "return Fail(...)" and "ReadNumber(...) || BadNumber(...)".
  bool Fail(const std::string& text) {
    result_.action = Action::UsageError;
    result_.usageError = text;
    return false;
  }
  bool BadNumber(const std::string& shownName, const std::string& value, int minimum, int maximum) {
    return Fail("'" + shownName + "' takes a number from " + std::to_string(minimum) + " to " +
                std::to_string(maximum) + ", not '" + value + "'");
  }

  ParsedCommandLine result_;
  // Inputs in the order given. Repeated -o options leave only the last path in outputPath_.
  std::vector<std::string> inputs_;
  std::string outputPath_;
  bool outputGiven_ = false;
  std::string animationOptionGiven_;  // the first of --delay, --fps and --loop, as given
  bool helpAsked_ = false;
  bool versionAsked_ = false;
};

bool Parser::Apply(const OptionSpec& option, const std::string& shownName, const std::string& value) {
  PictureSettings& settings = result_.settings;
  const bool animationOption =
      option.id == OptionId::Delay || option.id == OptionId::FramesPerSecond || option.id == OptionId::Loop;
  // shownName is the full name even for "--del", so the later error names "--delay". It is
  // recorded before the value is checked.
  if (animationOption && animationOptionGiven_.empty()) animationOptionGiven_ = shownName;
  switch (option.id) {
    case OptionId::Output:
      if (value.empty()) return Fail("'" + shownName + "' needs a path, not an empty word");
      outputPath_ = value;
      outputGiven_ = true;
      return true;
    case OptionId::Jobs:
      return ReadNumber(value, 1, MaxThreads, result_.threadCount) ||
             BadNumber(shownName, value, 1, MaxThreads);
    case OptionId::Verbose:
      result_.verbosity = Verbosity::Verbose;
      return true;
    case OptionId::Quiet:
      result_.verbosity = Verbosity::Quiet;
      return true;
    case OptionId::Interlace:
      settings.interlaced = true;
      return true;
    case OptionId::Transparent:
      return ReadNumber(value, 0, MaxPaletteIndex, settings.transparentIndex) ||
             BadNumber(shownName, value, 0, MaxPaletteIndex);
    case OptionId::Colours:
      return ReadNumber(value, MinColours, MaxColours, settings.maxColours) ||
             BadNumber(shownName, value, MinColours, MaxColours);
    case OptionId::NoDither:
      settings.dither = false;
      return true;
    case OptionId::LegacyPalette:
      settings.legacyPalette = true;
      return true;
    case OptionId::Strict:
      result_.strict = true;
      return true;
    case OptionId::Help:
      helpAsked_ = true;
      return true;
    case OptionId::Version:
      versionAsked_ = true;
      return true;
    case OptionId::Animate:
      result_.animation.enabled = true;
      return true;
    case OptionId::Delay:  // of --delay and --fps the last counts
      // --delay clears any earlier --fps, while --fps leaves delayMs as it was.
      result_.animation.framesPerSecond = 0;
      return ReadDelay(value, result_.animation.delayMs) ||
             Fail("'" + shownName + "' takes a delay such as 45ms, 4cs or 2s (0 to 655350 ms), not '" + value + "'");
    case OptionId::FramesPerSecond:
      return ReadNumber(value, 1, MaxFramesPerSecond, result_.animation.framesPerSecond) ||
             BadNumber(shownName, value, 1, MaxFramesPerSecond);
    case OptionId::Lossy:
      return ReadNumber(value, 0, MaxLossy, settings.lossy) || BadNumber(shownName, value, 0, MaxLossy);
    case OptionId::Loop:
      return ReadNumber(value, 0, MaxPlays, result_.animation.plays) || BadNumber(shownName, value, 0, MaxPlays);
  }
  return Fail("unknown option '" + shownName + "'");
}

bool Parser::ReadWords(const std::vector<std::string>& arguments) {
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty word, "-" alone, any word not starting with '-', and every word after "--" all
    // become inputs. Empty paths are refused later in MakeJobs.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      inputs_.push_back(argument);  // "-" alone is standard input
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument[1] == '-') {
      // --name or --name=value
      const size_t equals = argument.find('=');
      // The name ends at the first '=', and the value may hold more: "--output=a=b.gif" gives
      // output "a=b.gif".
      const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::string problem;
      const OptionSpec* option = FindLong(name, problem);
      if (option == nullptr) return Fail(problem);
      const std::string shownName = std::string("--") + option->longName;
      std::string value;
      if (equals != std::string::npos) {
        if (!option->takesValue) return Fail("'" + shownName + "' takes no value");
        value = argument.substr(equals + 1);
      } else if (option->takesValue) {
        if (i + 1 == arguments.size()) return Fail("'" + shownName + "' needs a value");
        // The next word is taken even if it looks like an option: "-o -v" names an output called
        // "-v".
        value = arguments[++i];
      }
      if (!Apply(*option, shownName, value)) return false;
    } else {
      // -abc: letters grouped; a letter taking a value takes the rest of the
      // word, or else the next word.
      for (size_t at = 1; at < argument.size(); ++at) {
        const std::string shownName = std::string("-") + argument[at];
        const OptionSpec* option = FindShort(argument[at]);
        if (option == nullptr) return Fail("unknown option '" + shownName + "'");
        std::string value;
        if (option->takesValue) {
          if (at + 1 < argument.size()) {
            value = argument.substr(at + 1);
          } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
          } else {
            return Fail("'" + shownName + "' needs a value");
          }
          // Jumping to the end stops the rest of the word, already used as the value, from being
          // read as letters.
          at = argument.size();
        }
        if (!Apply(*option, shownName, value)) return false;
      }
    }
  }
  return true;
}

bool Parser::MakeJobs() {
  // Help and then version are decided before any input check, so "--help" alone succeeds.
  if (helpAsked_) {
    result_.action = Action::ShowHelp;
    return true;
  }
  if (versionAsked_) {
    result_.action = Action::ShowVersion;
    return true;
  }
  if (inputs_.empty()) return Fail("no input file given");
  if (result_.animation.enabled) return MakeAnimationJobs();
  // Without --animate, any --delay, --fps or --loop is an error, even with a valid value.
  if (!animationOptionGiven_.empty()) return Fail("'" + animationOptionGiven_ + "' applies only to '--animate'");
  if (outputGiven_ && inputs_.size() > 1) {
    return Fail("'-o' names one GIF, but " + std::to_string(inputs_.size()) +
                " input files were given");
  }
  // The standard-input count comes before outputs are derived, so "- -" is reported as reading
  // standard input twice.
  size_t standardInputs = 0;
  for (const std::string& input : inputs_) {
    if (input.empty()) return Fail("an input path is empty");
    if (input == StandardStream) ++standardInputs;
  }
  if (standardInputs > 1) return Fail("standard input ('-') can be read only once");

  // Two inputs for one GIF would race, and one picture would be lost.
  std::set<std::string> outputs;
  for (const std::string& input : inputs_) {
    // With -o there is exactly one input here. Standard input writes to standard output, and every
    // other input gets the GIF path beside it.
    std::string output = outputGiven_ ? outputPath_
                         : input == StandardStream ? std::string(StandardStream)
                                                   : GifPathFor(input);
    // "a", "a.bmp" and "a.BMP" all derive "a.gif", as does one path given twice; any two of these
    // are refused.
    if (!outputs.insert(output).second) {
      return Fail("two of the input files would both be written to " + output);
    }
    result_.jobs.push_back(FileJob{input, output});
  }
  return true;
}

bool Parser::MakeAnimationJobs() {
  const PictureSettings& settings = result_.settings;
  // Every frame's job carries the same -o path, which may be "-". There is no limit on the number
  // of inputs, unlike plain conversion with -o.
  if (!outputGiven_) return Fail("'--animate' needs '-o FILE' for the animated GIF");
  if (settings.transparentIndex >= 0 || settings.legacyPalette) {
    return Fail("'--transparent' and '--legacy-palette' do not apply to '--animate'");
  }
  size_t standardInputs = 0;
  for (const std::string& input : inputs_) {
    if (input.empty()) return Fail("an input path is empty");
    if (input == StandardStream) ++standardInputs;
    // Jobs are added before the standard-input count is checked, so after a failure jobs may hold
    // entries; the UsageError action is what tells the caller.
    result_.jobs.push_back(FileJob{input, outputPath_});
  }
  if (standardInputs > 1) return Fail("standard input ('-') can be read only once");
  return true;
}

}  // namespace

std::string GifPathFor(const std::string& inputPath) {
  // "scan.Bmp" gives "scan.gif", "scan.png" gives "scan.png.gif", and ".bmp" alone gives ".gif".
  if (!EndsWithBmpInAnyCase(inputPath)) return inputPath + GifEnding;
  return inputPath.substr(0, inputPath.size() - BmpEndingLength) + GifEnding;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // A fresh Parser on each call, so nothing from an earlier parse carries over.
  return Parser().Parse(arguments);
}
