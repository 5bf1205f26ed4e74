#include "messages.h"

#include <system_error>

const char HelpText[] =
    "Usage: bmp2gif [OPTION]... FILE...\n"
    "Convert BMP files into GIF files: NAME.bmp becomes NAME.gif beside it.\n"
    "With FILE '-', read standard input and write standard output.\n"
    "\n"
    "  -o, --output PATH     write the GIF to PATH (one input only; '-': standard output)\n"
    "  -j, --jobs N          convert N files at once (default: one per processor)\n"
    "      --interlace       write the rows in interlaced order\n"
    "      --transparent I   make palette index I (0-255) transparent\n"
    "      --colors N        at most N colours (2-256) for pictures without a palette\n"
    "      --no-dither       reduce colours without error diffusion\n"
    "      --legacy-palette  write palettes as the original ZELCONV does\n"
    "      --animate         make one animated GIF of all the files, in order (needs -o)\n"
    "      --delay D         with --animate, each frame's time: 40ms, 4cs or 4 (cs; default 10cs)\n"
    "      --fps N           with --animate, N frames a second (1-100) instead of --delay\n"
    "      --loop N          with --animate, play N times (default 0: forever)\n"
    "  -v, --verbose         a line per converted file on standard error\n"
    "  -q, --quiet           no progress line; only failures are reported\n"
    "  -h, --help            print this text and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed,\n"
    "2 for a mistake on the command line.\n";

namespace {

struct StatusText {
  ZelStatus status;
  const char* text;
};

// What a refused input or a failed write means, in the user's words. The
// writing texts are followed by the GIF's name.
constexpr StatusText InputTexts[] = {
    {ZelNotABitmap, "not a BMP file"},
    {ZelDamagedBitmap, "damaged BMP file (its headers are cut short or make no sense)"},
    {ZelCompressedBitmap, "compressed in a way this build cannot read"},
    {ZelEmbeddedImageUnsupported, "holds a JPEG or PNG picture, which this build cannot read"},
    {ZelUnsupportedDepth, "stored with a number of bits per pixel this build cannot read"},
    {ZelTooLargeForGif, "too large for a GIF (at most 65535 pixels wide and high)"},
    {ZelCannotOpenBitmap, "cannot be read"},
    {ZelTruncatedBitmap, "its pixels are cut short"},
    {ZelUnsupportedBitmap, "a picture the library cannot write as a GIF"},
    {ZelOutOfMemory, "not enough memory to convert it"},
    {ZelBadTransparentIndex, "the transparent index is not in its palette"},
    {ZelIndexWithoutPalette, "has no palette, so no palette index can be made transparent"},
    {ZelBadOptions, "the ZELLIB library refused the settings (is it older than bmp2gif?)"},
};
constexpr StatusText OutputTexts[] = {
    {ZelCannotOpenOutput, "cannot create "},  // missing folder, a folder, no permission
    {ZelWriteFailed, "could not finish writing "},
};

std::string ShownOutput(const std::string& path) {
  return path == StandardStream ? "standard output" : path;
}

}  // namespace

std::string ShownInput(const std::string& path) {
  return path == StandardStream ? "standard input" : path;
}

std::string FailureLine(const FileJob& job, const FileResult& result) {
  const std::string file = ShownInput(job.inputPath) + ": ";
  if (result.readError != 0) {
    return file + "cannot be read: " + std::generic_category().message(result.readError);
  }
  for (const StatusText& entry : OutputTexts) {
    if (entry.status == result.status) {
      return file + entry.text + ShownOutput(job.outputPath);
    }
  }
  for (const StatusText& entry : InputTexts) {
    if (entry.status == result.status) return file + entry.text;
  }
  return file + "failed with ZELLIB status " + std::to_string(static_cast<int>(result.status));
}

std::string VerboseLine(const FileJob& job, const FileResult& result) {
  const ZelConvertReport& report = result.report;
  return ShownInput(job.inputPath) + " -> " + ShownOutput(job.outputPath) + ": " +
         std::to_string(report.width) + " x " + std::to_string(report.height) + ", " +
         std::to_string(report.bitsPerPixel) + "-bit, " + std::to_string(report.colours) +
         (report.reduced != 0 ? " colours (reduced)" : " colours (exact)") + ", " +
         std::to_string(result.bytesIn) + " -> " + std::to_string(result.bytesOut) + " bytes, " +
         std::to_string(result.milliseconds) + " ms";
}
