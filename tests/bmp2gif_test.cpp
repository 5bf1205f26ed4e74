// bmp2gif run as a real process: command lines with their exit status,
// standard error and the files left behind; the progress line on a
// pseudo-terminal; and every GIF the same bytes as ZelConvertBmpEx gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path CorpusFolder = BMPSUITE_DIR;

// BMP2GIF_PROGRAM names another build to run, BMP2GIF_RUNNER the command,
// words separated by spaces, that runs it (the Windows builds under Wine).
std::vector<std::string> ProgramCommand() {
  std::vector<std::string> command;
  const char* runner = std::getenv("BMP2GIF_RUNNER");
  std::istringstream runnerWords(runner != nullptr ? runner : "");
  for (std::string word; runnerWords >> word;) command.push_back(word);
  const char* program = std::getenv("BMP2GIF_PROGRAM");
  command.emplace_back(program != nullptr ? program : BMP2GIF_PATH);
  return command;
}

bool RunsWindowsBuild() {
  const std::string program = ProgramCommand().back();
  return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

// Windows writes "\r\n" for each "\n" of a text stream.
std::string AsLinuxText(std::string text) {
  if (!RunsWindowsBuild()) return text;
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

struct ProgramRun {
  int exitStatus = -1;            // -1: the process did not exit normally
  std::vector<uint8_t> output;    // standard output
  std::string errors;             // standard error; with a terminal, all it showed
};

enum class Streams {
  Files,     // standard output and error go to files
  Terminal,  // both go to a pseudo-terminal in raw mode (no "\r\n" for "\n")
};

// Runs bmp2gif in folder with these arguments and standard input bytes;
// prepare runs in the child just before the program starts.
ProgramRun RunProgram(const fs::path& folder, const std::vector<std::string>& arguments,
               const std::vector<uint8_t>& input = {}, Streams streams = Streams::Files,
               const std::function<void()>& prepare = [] {}) {
  TempFolder scratch;
  WriteFileBytes(scratch / "input", input);
  const fs::path outputFile = scratch / "output", errorFile = scratch / "errors";
  std::vector<std::string> command = ProgramCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  int terminal = -1;
  std::string terminalName;
  if (streams == Streams::Terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {};
    terminalName = ptsname(terminal);
  }
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(open((scratch / "input").c_str(), O_RDONLY), STDIN_FILENO);
    if (streams == Streams::Terminal) {
      const int side = open(terminalName.c_str(), O_RDWR);
      termios mode;
      tcgetattr(side, &mode);
      cfmakeraw(&mode);
      tcsetattr(side, TCSANOW, &mode);
      dup2(side, STDOUT_FILENO);
      dup2(side, STDERR_FILENO);
    } else {
      dup2(open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      dup2(open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    prepare();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ProgramRun run;
  if (streams == Streams::Terminal) {
    // Read until the last holder of the terminal's other side closes it.
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
      if (got > 0) run.errors.append(buffer, static_cast<size_t>(got));
    }
    close(terminal);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (streams == Streams::Files) {
    run.output = ReadFileBytes(outputFile);
    const std::vector<uint8_t> errors = ReadFileBytes(errorFile);
    run.errors = AsLinuxText(std::string(errors.begin(), errors.end()));
  }
  return run;
}

// The GIF the library gives for this BMP file and these settings.
struct Expected {
  ZelStatus status;
  std::vector<uint8_t> gif;
};
Expected LibraryGif(const std::vector<uint8_t>& bmp, const ZelConvertOptions& options) {
  unsigned char* gif = nullptr;
  size_t gifSize = 0;
  const ZelStatus status = ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, nullptr);
  Expected expected{status, std::vector<uint8_t>(gif, gif + gifSize)};
  ZelFreeGif(gif);
  return expected;
}
ZelConvertOptions DefaultOptions() {
  ZelConvertOptions options;
  ZelInitConvertOptions(&options);
  return options;
}

std::string GifName(const std::string& bmpName) {
  return bmpName.substr(0, bmpName.size() - 4) + ".gif";
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return names;
}

// The inputs the table puts in its folder.
const std::vector<uint8_t> EightBit = MakeBmpFile(RandomImage(21, 13, 8, 41));
const std::vector<uint8_t> FourBit = MakeBmpFile(RandomImage(9, 7, 4, 42));
const std::vector<uint8_t> OneBit = MakeBmpFile(RandomImage(33, 5, 1, 43));
const std::vector<uint8_t> Text = {'h', 'e', 'l', 'l', 'o', '\n'};
// "BM" and a file header, but no info header.
const std::vector<uint8_t> Damaged = {'B', 'M', 20, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
// The 8-bit picture's headers, palette and four and a half rows (of 13, 24 bytes each).
const std::vector<uint8_t> CutShort(EightBit.begin(), EightBit.end() - 24 * 13 + 24 * 4 + 12);
// 2,000 bytes whose headers claim 30000 x 30000 pixels of 24 bits.
std::vector<uint8_t> HugeClaim() {
  std::vector<uint8_t> bmp = {'B', 'M'};
  for (const uint32_t field : {2000u, 0u, 54u, 40u, 30000u, 30000u}) PutUint32(bmp, field);
  PutUint16(bmp, 1);
  PutUint16(bmp, 24);
  for (int i = 0; i < 6; ++i) PutUint32(bmp, 0);  // no compression; sizes and colours not given
  for (uint32_t i = 0; bmp.size() < 2000; ++i) bmp.push_back(static_cast<uint8_t>(i * 7));
  return bmp;
}
// A corpus file whose pixel data is cut after numerator / denominator of it.
std::vector<uint8_t> CorpusCut(const char* name, size_t numerator, size_t denominator) {
  std::vector<uint8_t> bmp = ReadFileBytes(CorpusFolder / name);
  const size_t pixelsStart = bmp[10] | bmp[11] << 8;
  bmp.resize(pixelsStart + (bmp.size() - pixelsStart) * numerator / denominator);
  return bmp;
}
// Half of an RLE8 stream, 127 x 64.
const std::vector<uint8_t> RunLengthCut = CorpusCut("g/pal8rle.bmp", 1, 2);
// A 1-bit picture 70000 pixels wide: more than a GIF can hold.
std::vector<uint8_t> TooWide() {
  std::vector<uint8_t> bmp = MakeBmpFile(RandomImage(8, 1, 1, 44));
  bmp[18] = 0x70, bmp[19] = 0x11, bmp[20] = 0x01;  // biWidth = 70000
  return bmp;
}

struct CommandLineCase {
  const char* name;
  std::map<std::string, std::vector<uint8_t>> files;  // put in the folder first
  std::vector<std::string> arguments;
  int expectedStatus;
  std::string expectedErrors;                          // standard error, exactly
  std::map<std::string, std::string> gifsMade;         // GIF -> the file it was made from
  std::vector<uint8_t> input = {};                     // standard input
  std::string standardOutputFrom = "";                 // the file whose GIF standard output holds
  int lossy = 0;                                       // the library's setting the GIFs are made with
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

const std::string Hint = "Try 'bmp2gif --help' for more information.\n";

const CommandLineCase CommandLineCases[] = {
    {"OneFileBecomesItsGif", {{"a.bmp", EightBit}}, {"a.bmp"}, 0, "", {{"a.gif", "a.bmp"}}},
    {"EndingInAnyCaseOrNone",
     {{"B.BMP", FourBit}, {"c.Bmp", OneBit}, {"plain", EightBit}, {"d.bmp.bak", OneBit}},
     {"B.BMP", "c.Bmp", "plain", "d.bmp.bak"}, 0, "",
     {{"B.gif", "B.BMP"}, {"c.gif", "c.Bmp"}, {"plain.gif", "plain"}, {"d.bmp.bak.gif", "d.bmp.bak"}}},
    {"ExistingGifReplaced", {{"a.bmp", FourBit}, {"a.gif", Text}}, {"a.bmp"}, 0, "", {{"a.gif", "a.bmp"}}},
    {"BadFilesAmongGoodOnesReportedInOrder",
     {{"1.bmp", EightBit}, {"2.bmp", Text}, {"3.bmp", FourBit}, {"4.bmp", Damaged},
      {"5.bmp", TooWide()}, {"6.bmp", OneBit}},
     {"-j", "3", "1.bmp", "2.bmp", "3.bmp", "4.bmp", "missing.bmp", "5.bmp", "6.bmp"}, 1,
     "bmp2gif: 2.bmp: not a BMP file\n"
     "bmp2gif: 4.bmp: damaged BMP file (its headers are cut short or make no sense)\n"
     "bmp2gif: missing.bmp: cannot be read: No such file or directory\n"
     "bmp2gif: 5.bmp: too large for a GIF (at most 65535 pixels wide and high)\n",
     {{"1.gif", "1.bmp"}, {"3.gif", "3.bmp"}, {"6.gif", "6.bmp"}}},
    {"FolderAsInput", {{"sub/a.bmp", OneBit}}, {"sub"}, 1,
     "bmp2gif: sub: cannot be read: Is a directory\n", {}},
    {"OutputNamed", {{"a.bmp", EightBit}}, {"-o", "picture", "a.bmp"}, 0, "", {{"picture", "a.bmp"}}},
    {"OutputInAMissingFolder", {{"a.bmp", EightBit}}, {"a.bmp", "--output=no/a.gif"}, 1,
     "bmp2gif: a.bmp: cannot create no/a.gif: No such file or directory\n", {}},
    {"PathAfterDoubleDash", {{"-x.bmp", OneBit}}, {"-v", "-q", "--", "-x.bmp"}, 0, "", {{"-x.gif", "-x.bmp"}}},
    {"StandardInputToStandardOutput", {}, {"-"}, 0, "", {}, EightBit, "stdin"},
    {"StandardInputToAFile", {}, {"-o", "out.gif", "-"}, 0, "", {{"out.gif", "stdin"}}, FourBit},
    {"FileToStandardOutput", {{"a.bmp", OneBit}}, {"-o-", "a.bmp"}, 0, "", {}, {}, "a.bmp"},
    {"TextOnStandardInput", {}, {"-"}, 1, "bmp2gif: standard input: not a BMP file\n", {}, Text},
    {"OutputWithTwoInputs", {{"a.bmp", OneBit}, {"b.bmp", OneBit}}, {"-o", "x.gif", "a.bmp", "b.bmp"}, 2,
     "bmp2gif: '-o' names one GIF, but 2 input files were given\n" + Hint, {}},
    {"NoInput", {}, {"-v"}, 2, "bmp2gif: no input file given\n" + Hint, {}},
    {"UnknownOption", {{"a.bmp", OneBit}}, {"--colourz=8", "a.bmp"}, 2,
     "bmp2gif: unknown option '--colourz'\n" + Hint, {}},
    {"BritishSpellingAndShortenedOptions", {{"a.bmp", OneBit}}, {"--colours=8", "--qu", "--col", "4", "a.bmp"}, 0,
     "", {{"a.gif", "a.bmp"}}},
    {"AmbiguousShortening", {{"a.bmp", OneBit}}, {"--ver", "a.bmp"}, 2,
     "bmp2gif: option '--ver' is ambiguous; it could be '--verbose', '--version'\n" + Hint, {}},
    {"OutputIsTheInput", {{"a.bmp", OneBit}}, {"-o", "a.bmp", "a.bmp"}, 2,
     "bmp2gif: the GIF a.bmp would be written over the input file a.bmp\n" + Hint, {}},
    {"OneFileNamedTwice", {{"a.bmp", OneBit}}, {"a.bmp", "./a.bmp"}, 2,
     "bmp2gif: two of the input files would both be written to a.gif (also named ./a.gif)\n" + Hint, {}},
    {"PixelsEndEarly", {{"cut.bmp", CutShort}}, {"cut.bmp"}, 0,
     "bmp2gif: cut.bmp: warning: the pixels end after row 4 of 13; the rest are in the palette's first colour\n",
     {{"cut.gif", "cut.bmp"}}},
    {"HugeClaimOnAFewBytes", {{"claim.bmp", HugeClaim()}}, {"claim.bmp"}, 0,
     "bmp2gif: claim.bmp: warning: the pixels end after row 0 of 30000; the rest are black\n",
     {{"claim.gif", "claim.bmp"}}},
    {"PixelsEndEarlyWhenStrict", {{"cut.bmp", CutShort}}, {"--strict", "cut.bmp"}, 1,
     "bmp2gif: cut.bmp: the pixels end after row 4 of 13\n", {}},
    {"RunLengthStreamEndsEarly", {{"cut.bmp", RunLengthCut}}, {"cut.bmp"}, 0,
     "bmp2gif: cut.bmp: warning: the pixels end after row 31 of 64; the rest are in the palette's first colour\n",
     {{"cut.gif", "cut.bmp"}}},
    {"RunLengthStreamEndsEarlyWhenStrict", {{"cut.bmp", RunLengthCut}}, {"--strict", "cut.bmp"}, 1,
     "bmp2gif: cut.bmp: the pixels end after row 31 of 64\n", {}},
    {"RunLengthStreamEndsEarlyOnStandardInputWhenStrict", {}, {"--strict", "-"}, 1,
     "bmp2gif: standard input: the pixels end after row 31 of 64\n", {}, RunLengthCut},
#ifdef ZELLIB_HAVE_JPEG
    // Three quarters of a JPEG stream: libjpeg makes up the rows it lacks.
    {"JpegStreamEndsEarly", {{"cut.bmp", CorpusCut("q/rgb24jpeg.bmp", 3, 4)}}, {"cut.bmp"}, 0,
     "bmp2gif: cut.bmp: warning: the pixels end after row 30 of 64; the rest are filled in by the decoder\n",
     {{"cut.gif", "cut.bmp"}}},
#endif
    {"TransparentIndexOfAReducedPalette", {{"a.bmp", EightBit}}, {"--colors", "16", "--transparent", "3", "a.bmp"},
     1,
     "bmp2gif: a.bmp: its 256-colour palette is more than --colors allows, so its indices are not kept and none "
     "can be made transparent\n",
     {}},
    {"UnknownShortOption", {{"a.bmp", OneBit}}, {"-vx", "a.bmp"}, 2,
     "bmp2gif: unknown option '-x'\n" + Hint, {}},
    {"MissingValue", {{"a.bmp", OneBit}}, {"a.bmp", "--transparent"}, 2,
     "bmp2gif: '--transparent' needs a value\n" + Hint, {}},
    {"ValueToASwitch", {{"a.bmp", OneBit}}, {"--interlace=yes", "a.bmp"}, 2,
     "bmp2gif: '--interlace' takes no value\n" + Hint, {}},
    {"ColoursOutOfRange", {{"a.bmp", OneBit}}, {"--colors", "257", "a.bmp"}, 2,
     "bmp2gif: '--colors' takes a number from 2 to 256, not '257'\n" + Hint, {}},
    {"NoThreads", {{"a.bmp", OneBit}}, {"-j0", "a.bmp"}, 2,
     "bmp2gif: '-j' takes a number from 1 to 1024, not '0'\n" + Hint, {}},
    {"IndexNotANumber", {{"a.bmp", OneBit}}, {"--transparent", "-1", "a.bmp"}, 2,
     "bmp2gif: '--transparent' takes a number from 0 to 255, not '-1'\n" + Hint, {}},
    {"TwoInputsForOneGif", {{"a.bmp", OneBit}, {"a", OneBit}}, {"a.bmp", "a"}, 2,
     "bmp2gif: two of the input files would both be written to a.gif\n" + Hint, {}},
    {"StandardInputTwice", {}, {"-", "-"}, 2, "bmp2gif: standard input ('-') can be read only once\n" + Hint, {}},
    // --animate keeps these guarantees for its frames and its one output.
    {"AnimationOverOneOfItsFrames", {{"a.bmp", OneBit}, {"b.bmp", OneBit}},
     {"--animate", "-o", "./b.bmp", "a.bmp", "b.bmp"}, 2, "bmp2gif: the GIF ./b.bmp would be written over the input file b.bmp\n" + Hint, {}},
    {"AnimationInAMissingFolder", {{"a.bmp", OneBit}}, {"--an", "-o", "no/a.gif", "a.bmp", "a.bmp"}, 1,
     "bmp2gif: a.bmp: cannot create no/a.gif: No such file or directory\n", {}},
    {"AnimationFrameEndsEarlyWhenStrict", {{"a.bmp", CutShort}, {"cut.bmp", CutShort}},
     {"--animate", "--strict", "-o", "out.gif", "a.bmp", "cut.bmp"}, 1,
     "bmp2gif: a.bmp: the pixels end after row 4 of 13\n", {}},
    {"AnimationFrameStreamEndsEarlyWhenStrict", {{"a.bmp", OneBit}, {"cut.bmp", RunLengthCut}},
     {"--animate", "--strict", "-o", "out.gif", "a.bmp", "cut.bmp"}, 1,
     "bmp2gif: cut.bmp: the pixels end after row 31 of 64\n", {}},
    {"TransparentIndexOutsideThePalette", {{"a.bmp", OneBit}}, {"--transparent", "2", "a.bmp"}, 1,
     "bmp2gif: a.bmp: the transparent index is not in its palette\n", {}},
    {"Lossy", {{"a.bmp", EightBit}}, {"--lossy", "80", "a.bmp"}, 0, "", {{"a.gif", "a.bmp"}}, {}, "", 80},
    {"LossyShortenedToLos", {{"a.bmp", EightBit}}, {"--los=200", "a.bmp"}, 0, "", {{"a.gif", "a.bmp"}}, {}, "",
     200},
    {"LossyZeroIsLossless", {{"a.bmp", EightBit}}, {"--lossy", "0", "a.bmp"}, 0, "", {{"a.gif", "a.bmp"}}},
    {"LossyOutOfRange", {{"a.bmp", OneBit}}, {"--lossy", "201", "a.bmp"}, 2,
     "bmp2gif: '--lossy' takes a number from 0 to 200, not '201'\n" + Hint, {}},
    {"LossyNegative", {{"a.bmp", OneBit}}, {"--lossy=-1", "a.bmp"}, 2,
     "bmp2gif: '--lossy' takes a number from 0 to 200, not '-1'\n" + Hint, {}},
    {"LossyNeedsAValue", {{"a.bmp", OneBit}}, {"a.bmp", "--lossy"}, 2, "bmp2gif: '--lossy' needs a value\n" + Hint,
     {}},
};

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, StatusMessagesAndFiles) {
  const CommandLineCase& c = GetParam();
  if (RunsWindowsBuild() && std::string(c.name).find("Jpeg") != std::string::npos) {
    GTEST_SKIP() << "the Windows build reads no JPEG";
  }
  TempFolder folder;
  for (const auto& [name, bytes] : c.files) {
    fs::create_directories((folder / name).parent_path());
    WriteFileBytes(folder / name, bytes);
  }
  const ProgramRun run = RunProgram(folder.path(), c.arguments, c.input);
  EXPECT_EQ(run.exitStatus, c.expectedStatus);
  EXPECT_EQ(run.errors, c.expectedErrors);

  std::set<std::string> expectedFiles;
  for (const auto& file : c.files) expectedFiles.insert(file.first);
  ZelConvertOptions options = DefaultOptions();
  options.lossy = c.lossy;
  auto sourceOf = [&](const std::string& name) { return name == "stdin" ? c.input : c.files.at(name); };
  for (const auto& [gif, source] : c.gifsMade) {
    expectedFiles.insert(gif);
    const Expected expected = LibraryGif(sourceOf(source), options);
    ASSERT_EQ(expected.status, ZelOk) << source;
    EXPECT_EQ(ReadFileBytes(folder / gif), expected.gif) << gif;
  }
  EXPECT_EQ(FilesIn(folder.path()), expectedFiles);  // nothing else, no temporary file
  if (c.standardOutputFrom.empty()) {
    EXPECT_TRUE(run.output.empty());
  } else {
    EXPECT_EQ(run.output, LibraryGif(sourceOf(c.standardOutputFrom), options).gif);
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp2gif, CommandLine, testing::ValuesIn(CommandLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input as a pipe that gives these bytes, then zeros until the
// reader goes; run in the child before bmp2gif starts.
void EndlessStandardInput(const std::vector<uint8_t>& first) {
  int ends[2];
  if (pipe(ends) != 0) _exit(125);
  if (fork() == 0) {
    close(ends[0]);
    signal(SIGPIPE, SIG_DFL);
    static const uint8_t zeros[1 << 16] = {};
    if (write(ends[1], first.data(), first.size()) == static_cast<ssize_t>(first.size())) {
      while (write(ends[1], zeros, sizeof zeros) > 0) {
      }
    }
    _exit(0);
  }
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
  close(ends[1]);
}

// An RLE8 picture of 40 x 30 whose stream, after its headers and palette,
// is left to what follows.
std::vector<uint8_t> RunLengthHeaders() {
  std::vector<uint8_t> bmp = {'B', 'M'};
  for (const uint32_t field : {0u, 0u, 54u + 1024u, 40u, 40u, 30u}) PutUint32(bmp, field);
  PutUint16(bmp, 1);
  PutUint16(bmp, 8);
  PutUint32(bmp, 1);  // RLE8
  for (int i = 0; i < 5; ++i) PutUint32(bmp, 0);
  bmp.resize(bmp.size() + 1024);
  return bmp;
}

struct EndlessCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<uint8_t> before;  // what standard input gives before its zeros, if it is read
  int expectedStatus;
  std::string expectedErrors;
  bool gifOfBefore;  // out.gif is what the library makes of before
};
void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

const EndlessCase EndlessCases[] = {
    {"ZerosDevice", {"-o", "out.gif", "/dev/zero"}, {}, 1, "bmp2gif: /dev/zero: not a BMP file\n", false},
    {"ZerosOnStandardInput", {"-"}, {}, 1, "bmp2gif: standard input: not a BMP file\n", false},
    {"ZerosDeviceAsAFrame", {"--animate", "-o", "out.gif", "a.bmp", "/dev/zero"}, {}, 1,
     "bmp2gif: /dev/zero: not a BMP file\n", false},
    {"PictureThenZeros", {"-o", "out.gif", "-"}, EightBit, 0, "", true},
    {"PictureThenZerosAsAFrame", {"--animate", "-o", "out.gif", "-"}, EightBit, 0, "", false},
    // Zeros are an RLE8 stream of ends of lines: blank rows, read no
    // further than such a picture's stream could be.
    {"RunLengthStreamThenZeros", {"-o", "out.gif", "-"}, RunLengthHeaders(), 0, "", false},
};

class EndlessInput : public testing::TestWithParam<EndlessCase> {};

// A device or pipe is read no further than a BMP's headers say a conversion
// reads, in a child whose memory may not grow past 1 GiB: either the GIF of
// what came first, or one message; no temporary file is left.
TEST_P(EndlessInput, IsReadOnlyAsFarAsTheBmpGoes) {
  if (RunsWindowsBuild()) GTEST_SKIP() << "no /dev/zero or pipes of this kind under Wine";
  const EndlessCase& c = GetParam();
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", OneBit);
  const std::vector<uint8_t> before = c.before;
  const ProgramRun run = RunProgram(folder.path(), c.arguments, {}, Streams::Files, [before] {
    EndlessStandardInput(before);
#if !defined(ZELLIB_SANITIZED) && !defined(ZELLIB_EMULATED)
    const struct rlimit limit = {rlim_t{1} << 30, rlim_t{1} << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
  });
  EXPECT_EQ(run.exitStatus, c.expectedStatus);
  EXPECT_EQ(run.errors, c.expectedErrors);
  std::set<std::string> expectedFiles = {"a.bmp"};
  if (c.expectedStatus == 0) expectedFiles.insert("out.gif");
  EXPECT_EQ(FilesIn(folder.path()), expectedFiles);
  if (c.gifOfBefore) {
    EXPECT_EQ(ReadFileBytes(folder / "out.gif"), LibraryGif(c.before, DefaultOptions()).gif);
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp2gif, EndlessInput, testing::ValuesIn(EndlessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bmp2gifInfo, HelpAndVersionOnStandardOutput) {
  TempFolder folder;
  for (const char* help : {"--help", "-h"}) {
    const ProgramRun run = RunProgram(folder.path(), {"a.bmp", help, "--bad"});
    // An unknown option after --help is still a usage error.
    EXPECT_EQ(run.exitStatus, 2) << help;
  }
  const ProgramRun help = RunProgram(folder.path(), {"-h", "a.bmp"});
  EXPECT_EQ(help.exitStatus, 0);
  const std::string text = AsLinuxText(std::string(help.output.begin(), help.output.end()));
  EXPECT_EQ(text.rfind("Usage: bmp2gif [OPTION]... FILE...\n", 0), 0u) << text;
  // Every long option the completion offers is in the help and the man page.
  const std::vector<uint8_t> script = ReadFileBytes(BMP2GIF_COMPLETION);
  const std::string completion(script.begin(), script.end());
  const size_t listStart = completion.find("local options=\"");
  ASSERT_NE(listStart, std::string::npos);
  std::istringstream options(completion.substr(listStart + 15, completion.find('"', listStart + 15) - listStart - 15));
  const std::vector<uint8_t> page = ReadFileBytes(BMP2GIF_MANUAL);
  const std::string manual(page.begin(), page.end());
  size_t longOptions = 0;
  for (std::string option; options >> option;) {
    if (option.rfind("--", 0) != 0) continue;
    ++longOptions;
    std::string escaped;  // as roff spells it: \-\-name
    for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(text.find(option), std::string::npos) << option;
    EXPECT_NE(manual.find(escaped), std::string::npos) << option;
  }
  EXPECT_EQ(longOptions, 18u);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{});

  const ProgramRun version = RunProgram(folder.path(), {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(AsLinuxText(std::string(version.output.begin(), version.output.end())),
            std::string("bmp2gif ") + ZelVersion() + "\n");
}

// The milliseconds of each verbose line, which vary, as "T".
std::string WithoutMilliseconds(std::string text) {
  for (size_t end = 0; (end = text.find(" ms\n", end)) != std::string::npos;) {
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    text.replace(start, end - start, "T");
    end = start + 5;
  }
  return text;
}

// One line per converted file, in input order, from the library's report.
TEST(Bmp2gifInfo, VerboseLinePerFile) {
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", EightBit);
  WriteFileBytes(folder / "b.bmp", OneBit);
  const ProgramRun run = RunProgram(folder.path(), {"-v", "-j", "2", "a.bmp", "b.bmp"});
  EXPECT_EQ(run.exitStatus, 0);
  auto line = [&](const std::string& name, const std::vector<uint8_t>& bmp) {
    const ZelConvertOptions options = DefaultOptions();
    ZelConvertReport report{};
    report.structSize = sizeof report;
    unsigned char* gif = nullptr;
    size_t gifSize = 0;
    EXPECT_EQ(ZelConvertBmpEx(bmp.data(), bmp.size(), &options, &gif, &gifSize, &report), ZelOk);
    ZelFreeGif(gif);
    return "bmp2gif: " + name + ".bmp -> " + name + ".gif: " + std::to_string(report.width) + " x " +
           std::to_string(report.height) + ", " + std::to_string(report.bitsPerPixel) + "-bit, " +
           std::to_string(report.colours) + (report.reduced ? " colours (reduced), " : " colours (exact), ") +
           std::to_string(report.colours) + " palette entries written, " + std::to_string(bmp.size()) + " -> " + std::to_string(gifSize) + " bytes, T ms\n";
  };
  EXPECT_EQ(WithoutMilliseconds(run.errors), line("a", EightBit) + line("b", OneBit));
  EXPECT_NE(run.errors.find(": 21 x 13, 8-bit, "), std::string::npos) << run.errors;
}

// Folder permissions bind root only without its power to override them; the
// child stays root, so the program in the build folder can still be run.
void DropOverrideCapabilities() {
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(125);
  }
}

TEST(Bmp2gifFolders, ReadOnlyFolderGetsNoGifAndTheOthersGoOn) {
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", FourBit);
  fs::create_directories(folder / "locked");
  WriteFileBytes(folder / "locked/b.bmp", OneBit);
  fs::permissions(folder / "locked", fs::perms(0555));
  const ProgramRun run = RunProgram(folder.path(), {"locked/b.bmp", "a.bmp"}, {}, Streams::Files,
                             DropOverrideCapabilities);
  fs::permissions(folder / "locked", fs::perms(0755));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "bmp2gif: locked/b.bmp: cannot create locked/b.gif: Permission denied\n");
  EXPECT_EQ(FilesIn(folder.path()), (std::set<std::string>{"a.bmp", "a.gif", "locked/b.bmp"}));
}

// True when "\r", spaces and "\r" come right before text[at]: a wiped line.
bool WipedBefore(const std::string& text, size_t at) {
  if (at < 3 || text[at - 1] != '\r' || text[at - 2] != ' ') return false;
  size_t i = at - 2;
  while (i > 0 && text[i] == ' ') --i;
  return text[i] == '\r';
}

// The progress line appears only on a terminal, is redrawn with '\r', steps
// aside for messages and is wiped at the end.
TEST(Bmp2gifTerminal, ProgressLineOnlyOnATerminal) {
  TempFolder folder;
  WriteFileBytes(folder / "bad.bmp", Text);
  std::vector<std::string> arguments = {"-j", "2", "bad.bmp"};
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    WriteFileBytes(folder / name, EightBit);
    arguments.push_back(name);
  }

  const ProgramRun drawn = RunProgram(folder.path(), arguments, {}, Streams::Terminal);
  EXPECT_EQ(drawn.exitStatus, 1);
  const std::string& shown = drawn.errors;
  EXPECT_EQ(shown.rfind("\rbmp2gif: ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" of 4 files"), std::string::npos) << shown;
  // The message starts on a wiped line; the line is drawn again after it and
  // wiped at the end.
  const std::string message = "bmp2gif: bad.bmp: not a BMP file\n";
  const size_t at = shown.find(message);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_TRUE(WipedBefore(shown, at)) << shown;
  const std::string after = shown.substr(at + message.size());
  // Drawn again with a file done, so with its rate.
  EXPECT_EQ(after.rfind("\rbmp2gif: ", 0), 0u) << shown;
  EXPECT_NE(after.find(" of 4 files, "), std::string::npos) << shown;
  EXPECT_NE(after.find("B/s"), std::string::npos) << shown;
  EXPECT_TRUE(WipedBefore(after, after.size())) << shown;

  const ProgramRun quiet = RunProgram(folder.path(), {"-q", "a.bmp", "bad.bmp"}, {}, Streams::Terminal);
  EXPECT_EQ(quiet.errors, "bmp2gif: bad.bmp: not a BMP file\n");

  const ProgramRun notATerminal = RunProgram(folder.path(), arguments);
  EXPECT_EQ(notATerminal.errors, "bmp2gif: bad.bmp: not a BMP file\n");
}

TEST(Bmp2gifTerminal, NoGifWrittenToATerminal) {
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", OneBit);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-"}, std::vector<std::string>{"-o", "-", "a.bmp"}}) {
    const ProgramRun run = RunProgram(folder.path(), arguments, EightBit, Streams::Terminal);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.errors, "bmp2gif: will not write a GIF to a terminal; redirect standard output or "
                          "use -o FILE\n" + Hint);
  }
  // Named as a file: the terminal standard error is on.
  const ProgramRun named = RunProgram(folder.path(), {"-o", "/dev/stderr", "a.bmp"}, {}, Streams::Terminal);
  EXPECT_EQ(named.exitStatus, 2);
  EXPECT_EQ(named.errors, "bmp2gif: will not write a GIF to the terminal /dev/stderr\n" + Hint);
  EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{"a.bmp"});
}

TEST(Bmp2gifFiles, HardLinkToTheInputIsNotAnOutput) {
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", OneBit);
  fs::create_hard_link(folder / "a.bmp", folder / "link.gif");
  const ProgramRun run = RunProgram(folder.path(), {"-o", "link.gif", "a.bmp"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.errors, "bmp2gif: the GIF link.gif would be written over the input file a.bmp\n" + Hint);
  EXPECT_EQ(ReadFileBytes(folder / "a.bmp"), OneBit);
}

// A FIFO is read once: what its palette holds comes from the bytes read,
// not from opening it again (which would wait for another writer, here
// until the alarm ends the program).
TEST(Bmp2gifFiles, FifoIsReadOnceForItsMessage) {
  if (RunsWindowsBuild()) GTEST_SKIP() << "no FIFOs under Wine";
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder / "a.bmp").c_str(), 0600), 0);
  std::thread writer([&] { WriteFileBytes(folder / "a.bmp", EightBit); });
  constexpr unsigned AlarmSeconds = 20;
  const ProgramRun run = RunProgram(folder.path(), {"--colors", "16", "--transparent", "3", "-o", "out.gif", "a.bmp"},
                                    {}, Streams::Files, [] { alarm(AlarmSeconds); });
  writer.join();
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "bmp2gif: a.bmp: its 256-colour palette is more than --colors allows, so its indices are not kept and "
            "none can be made transparent\n");
  EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{"a.bmp"});
}

TEST(Bmp2gifFiles, FailedWriteSaysWhy) {
  TempFolder folder;
  WriteFileBytes(folder / "a.bmp", OneBit);
  const ProgramRun run = RunProgram(folder.path(), {"-o", "-", "a.bmp"}, {}, Streams::Files, [] {
    dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
  });
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "bmp2gif: a.bmp: could not finish writing standard output: No space left on device\n");
  const ProgramRun missing = RunProgram(folder.path(), {"no.bmp"});
  EXPECT_EQ(missing.errors, "bmp2gif: no.bmp: cannot be read: No such file or directory\n");
}

// Every file of the corpus through bmp2gif and through ZelConvertBmpEx with
// the same settings: the same GIF, or both refuse it.
struct SettingsCase {
  const char* name;
  std::vector<std::string> arguments;
  std::function<void(ZelConvertOptions&)> apply;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

const SettingsCase SettingsCases[] = {
    {"Defaults", {}, [](ZelConvertOptions&) {}},
    {"Interlaced", {"--interlace"}, [](ZelConvertOptions& o) { o.gif.interlaced = 1; }},
    {"TransparentOne", {"--transparent", "1"},
     [](ZelConvertOptions& o) { o.gif.transparency = 1, o.gif.transparentIndex = 1; }},
    {"LegacyPalette", {"--legacy-palette"}, [](ZelConvertOptions& o) { o.gif.exactPalette = 0; }},
    {"SixteenColoursNoDither", {"--colors=16", "--no-dither"},
     [](ZelConvertOptions& o) { o.maxColours = 16, o.dither = 0; }},
};

class SameBytes : public testing::TestWithParam<SettingsCase> {};

TEST_P(SameBytes, AsTheLibraryGivesForTheCorpus) {
  const SettingsCase& c = GetParam();
  TempFolder folder;
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"-j", "2"});
  std::vector<std::string> names;
  for (const char* subfolder : {"g", "q"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(CorpusFolder / subfolder)) {
      const std::string name = std::string(subfolder) + "-" + entry.path().filename().string();
      fs::copy_file(entry.path(), folder / name);
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  arguments.insert(arguments.end(), names.begin(), names.end());
  const ProgramRun run = RunProgram(folder.path(), arguments);

  ZelConvertOptions options = DefaultOptions();
  c.apply(options);
  size_t refused = 0;
  for (const std::string& name : names) {
    const Expected expected = LibraryGif(ReadFileBytes(folder / name), options);
    const fs::path gif = folder / GifName(name);
    // The Windows build has no JPEG or PNG decoder; the library here may.
    const std::string noDecoder = "bmp2gif: " + name + ": holds a JPEG or PNG picture, which this build cannot read\n";
    if (RunsWindowsBuild() && run.errors.find(noDecoder) != std::string::npos) {
      ++refused;
      EXPECT_FALSE(fs::exists(gif)) << name;
    } else if (expected.status == ZelOk) {
      EXPECT_EQ(ReadFileBytes(gif), expected.gif) << name;
    } else {
      ++refused;
      EXPECT_FALSE(fs::exists(gif)) << name;
      EXPECT_NE(run.errors.find("bmp2gif: " + name + ": "), std::string::npos) << name;
    }
  }
  EXPECT_EQ(static_cast<size_t>(std::count(run.errors.begin(), run.errors.end(), '\n')), refused);
  EXPECT_EQ(run.exitStatus, refused == 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Bmp2gif, SameBytes, testing::ValuesIn(SettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A 24-bit picture of noise: its palette is chosen and its rows dithered,
// which takes long enough for a signal to come while it is converted.
std::vector<uint8_t> NoiseBmp(int width, int height, uint32_t seed) {
  const int stride = RowStride(width, 24);
  std::vector<uint8_t> bmp = {'B', 'M'};
  PutUint32(bmp, 54 + static_cast<uint32_t>(stride * height));
  PutUint32(bmp, 0);
  PutUint32(bmp, 54);
  for (const uint32_t field : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) PutUint32(bmp, field);
  PutUint16(bmp, 1);
  PutUint16(bmp, 24);
  for (int i = 0; i < 6; ++i) PutUint32(bmp, 0);
  for (size_t i = 0; i < static_cast<size_t>(stride) * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bmp.push_back(static_cast<uint8_t>(seed >> 24));
  }
  return bmp;
}

struct SignalCase {
  const char* name;
  int signal;
  Streams streams;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public testing::TestWithParam<SignalCase> {};

// A batch stopped while a large file is converted: the program ends by the
// signal, no temporary file is left, and the GIFs made before are whole.
TEST_P(StopSignal, LeavesNoTemporaryFileAndWholeGifs) {
  const SignalCase& c = GetParam();
  TempFolder folder;
  WriteFileBytes(folder / "first.bmp", EightBit);
  std::vector<std::string> command = ProgramCommand();
  for (const std::string word : {"-j1", "first.bmp"}) command.push_back(word);
  for (const char* name : {"large1.bmp", "large2.bmp"}) {
    WriteFileBytes(folder / name, NoiseBmp(1500, 1500, static_cast<uint32_t>(name[5])));
    command.push_back(name);
  }
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  if (c.streams == Streams::Terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0);
  }
  const std::string terminalName = terminal >= 0 ? ptsname(terminal) : "";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int errors = terminal >= 0 ? open(terminalName.c_str(), O_RDWR)
                                     : open((folder / "errors.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    dup2(errors, STDERR_FILENO);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The signal comes once the first GIF is in place and a large file is under way.
  std::string shown;
  char buffer[4096];
  for (int waited = 0; !fs::exists(folder / "first.gif") && waited < 3000; ++waited) usleep(1000);
  usleep(200000);
  kill(child, c.signal);
  // The terminal is read while the program ends, so that it never waits to
  // write, and once more after.
  auto readTerminal = [&] {
    for (ssize_t got; terminal >= 0 && (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, got);
  };
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    readTerminal();
    usleep(1000);
  }
  readTerminal();
  if (terminal >= 0) close(terminal);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);
  fs::remove(folder / "errors.txt");
  const std::set<std::string> files = FilesIn(folder.path());
  EXPECT_FALSE(files.count("large2.gif")) << "converted after the signal";
  for (const std::string& name : files) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  EXPECT_EQ(ReadFileBytes(folder / "first.gif"), LibraryGif(EightBit, DefaultOptions()).gif);
  if (files.count("large1.gif")) {
    EXPECT_EQ(ReadFileBytes(folder / "large1.gif").back(), 0x3B);  // the trailer
  }
  // The progress line, if drawn, was wiped: nothing is left on the line.
  if (!shown.empty()) {
    EXPECT_TRUE(WipedBefore(shown, shown.size())) << shown;
  }
}

const SignalCase SignalCases[] = {
    {"Interrupt", SIGINT, Streams::Files},
    {"TerminateOnATerminal", SIGTERM, Streams::Terminal},
    {"HangUp", SIGHUP, Streams::Files},
};
INSTANTIATE_TEST_SUITE_P(Bmp2gif, StopSignal, testing::ValuesIn(SignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An animation stopped between its frames: the program ends by the signal
// and neither the GIF nor its temporary file is left.
namespace {

// The program started in folder with its errors in errors.txt there; its process.
pid_t StartInFolder(const TempFolder& folder, std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(open((folder / "errors.txt").c_str(), O_WRONLY | O_CREAT, 0600), STDERR_FILENO);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Whether a GIF is being written in folder: its temporary file exists.
bool HasTemporaryFile(const TempFolder& folder) {
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".tmp") return true;
  }
  return false;
}

}  // namespace

TEST(Bmp2gifSignals, AnimationStoppedLeavesNothing) {
  constexpr int FrameCount = 40;
  TempFolder folder;
  std::vector<std::string> command = ProgramCommand();
  for (const std::string word : {"--animate", "-o", "out.gif"}) command.push_back(word);
  for (int i = 0; i < FrameCount; ++i) {
    const std::string name = "frame" + std::to_string(i) + ".bmp";
    WriteFileBytes(folder / name, NoiseBmp(800, 800, static_cast<uint32_t>(i + 1)));
    command.push_back(name);
  }
  const pid_t child = StartInFolder(folder, command);
  for (int waited = 0; !HasTemporaryFile(folder) && waited < 3000; ++waited) usleep(1000);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  for (const std::string& name : FilesIn(folder.path())) {
    EXPECT_TRUE(name.find(".tmp") == std::string::npos && name != "out.gif") << name;
  }
}

// Started with SIGHUP ignored, as nohup starts a program: a hang-up neither
// stops nor ends it.
TEST(Bmp2gifSignals, HangUpIgnoredWhenStartedIgnoringIt) {
  if (RunsWindowsBuild()) GTEST_SKIP() << "SIGHUP is POSIX's";
  TempFolder folder;
  std::vector<std::string> command = ProgramCommand();
  for (const char* name : {"large1.bmp", "large2.bmp"}) {
    WriteFileBytes(folder / name, NoiseBmp(1000, 1000, static_cast<uint32_t>(name[5])));
    command.push_back(name);
  }
  const auto inherited = std::signal(SIGHUP, SIG_IGN);  // kept across exec
  const pid_t child = StartInFolder(folder, command);
  std::signal(SIGHUP, inherited);
  for (int waited = 0; !HasTemporaryFile(folder) && waited < 10000; ++waited) usleep(1000);
  kill(child, SIGHUP);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FilesIn(folder.path()),
            (std::set<std::string>{"errors.txt", "large1.bmp", "large1.gif", "large2.bmp", "large2.gif"}));
}

// The completion function run as bash runs it: COMP_WORDS and COMP_CWORD
// set, one line printed per candidate.
std::set<std::string> Completions(const fs::path& folder, const std::vector<std::string>& words) {
  std::vector<std::string> command = {"bash", "-c",
                                      "source \"$0\" && COMP_WORDS=(bmp2gif \"$@\") && COMP_CWORD=$# && "
                                      "_bmp2gif && printf '%s\\n' \"${COMPREPLY[@]}\"",
                                      BMP2GIF_COMPLETION};
  command.insert(command.end(), words.begin(), words.end());
  const ProcessResult result = RunCommand(command, folder);
  EXPECT_EQ(result.exitStatus, 0);
  std::set<std::string> lines;
  std::istringstream text(result.output);
  for (std::string line; std::getline(text, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

TEST(Bmp2gifCompletion, NamesWithSpacesAndOptionValues) {
  if (RunsWindowsBuild()) GTEST_SKIP() << "bash completion is for the native build";
  TempFolder folder;
  for (const char* name : {"my file.bmp", "my photo.BMP", "my notes.txt", "other.bmp"}) WriteFileBytes(folder / name, OneBit);
  fs::create_directories(folder / "my pictures");
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {{"my"}, {"my file.bmp", "my photo.BMP", "my pictures"}},
      {{"-o", "my n"}, {"my notes.txt"}},  // any file as the output
      {{"--colo"}, {"--colors", "--colours"}},
      {{"--st"}, {"--strict"}},
      {{"--l"}, {"--legacy-palette", "--lossy", "--loop"}},
      {{"--lossy", ""}, {"0", "20", "200", "40", "80"}},
      {{"--an"}, {"--animate"}},
      {{"--delay", "4"}, {"40ms", "4cs"}},
      {{"--f", "2"}, {"24", "25"}},
      {{"--lo", ""}, {"0", "1", "2", "3"}},
      {{"--colours", "1"}, {"16", "128"}},
      {{"--colors", "=", "25"}, {"256"}},
      {{"--transparent", "25"}, {"255"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Completions(folder.path(), c.words), c.expected) << c.words.back();
  // Job counts from 1 to the number of processors.
  EXPECT_EQ(Completions(folder.path(), {"-j", ""}).count("1"), 1u);
}

// Another program cuts the BMP short while it is mapped and converted: the
// program says so, removes the temporary file and ends with status 1.
TEST(Bmp2gifSignals, InputCutShortWhileRead) {
  if (RunsWindowsBuild()) GTEST_SKIP() << "SIGBUS is POSIX's";
  TempFolder folder;
  WriteFileBytes(folder / "large.bmp", NoiseBmp(2500, 2500, 7));
  std::vector<std::string> command = ProgramCommand();
  command.push_back("large.bmp");
  const pid_t child = StartInFolder(folder, command);
  // Cut once the GIF's temporary file exists: the rows are being encoded.
  for (int waited = 0; !HasTemporaryFile(folder) && waited < 10000; ++waited) usleep(1000);
  fs::resize_file(folder / "large.bmp", 1000);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<uint8_t> errors = ReadFileBytes(folder / "errors.txt");
  EXPECT_EQ(std::string(errors.begin(), errors.end()),
            "bmp2gif: large.bmp: the file was cut short while it was read (changed by another program?)\n");
  EXPECT_EQ(FilesIn(folder.path()), (std::set<std::string>{"errors.txt", "large.bmp"}));
}

// One large file on a terminal 30 columns wide: the line counts its rows and
// never takes the last column.
TEST(Bmp2gifTerminal, ProgressOfOneLargeFileFitsTheWidth) {
  TempFolder folder;
  WriteFileBytes(folder / "large.bmp", NoiseBmp(1400, 1400, 8));  // above the 4 MiB that shows a line
  const ProgramRun run = RunProgram(folder.path(), {"large.bmp"}, {}, Streams::Terminal, [] {
    const winsize narrow = {10, 30, 0, 0};
    ioctl(STDERR_FILENO, TIOCSWINSZ, &narrow);
  });
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.errors.find("% of the rows"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find(" files"), std::string::npos) << run.errors;
  std::istringstream drawn(run.errors);
  for (std::string line; std::getline(drawn, line, '\r');) EXPECT_LE(line.size(), 29u) << line;
  EXPECT_TRUE(WipedBefore(run.errors, run.errors.size())) << run.errors;
}
