/*
 * Turns a file's FileResult into the one-line texts bmp2gif writes on standard error (a failure, a
 * warning for pixels cut short, a verbose line and an animation frame's placement), and holds the
 * help text. Every line starts with the input's shown name, so "-" reads as "standard input".
 * FailureLine first tries two cases that carry extra numbers, then the output table, then the
 * input table, and falls back to the status's number. WarningLine returns "" for a failed or whole
 * file, so its caller tests the result for emptiness before clearing the progress line and
 * printing.
 */
#include "messages.h"

#include <system_error>

const char HelpText[] =
    "Usage: bmp2gif [OPTION]... FILE...\n"
    "Convert BMP files into GIF files: NAME.bmp becomes NAME.gif beside it.\n"
    "With FILE '-', read standard input and write standard output.\n"
    "\n"
    "  -o, --output PATH     write the GIF to PATH (one input only; '-': standard output)\n"
    "  -j, --jobs N          convert up to N files at once (1-1024; default: one per processor)\n"
    "      --interlace       write the rows in the four-pass interlaced order\n"
    "      --transparent I   make entry I (0-255) of the file's own palette transparent;\n"
    "                        a file without a palette, or whose palette is reduced, fails\n"
    "      --colors N        at most N colours (2-256, default 256) in every GIF: a picture\n"
    "      --colours N         with more, palette or not, gets N colours chosen for it\n"
    "      --no-dither       reduce colours without error diffusion\n"
    "      --legacy-palette  write a file's palette with ZELCONV's rounding of its values\n"
    "      --lossy N         smaller GIFs by lossy compression: 0 (default) none, 20 light,\n"
    "                        80 strong, up to 200 (errors of about N/4 levels, carried on)\n"
    "      --strict          fail a file whose pixels end early instead of warning\n"
    "      --animate         make one animated GIF of all the files, in order (needs -o)\n"
    "      --delay D         with --animate, each frame's time: 45ms, 4cs, 2s or 4 (cs; default 10cs)\n"
    "      --fps N           with --animate, N frames a second (1-100) instead of --delay\n"
    "      --loop N          with --animate, play N times (default 0: forever)\n"
    "  -v, --verbose         a line per converted file on standard error: size, depth,\n"
    "                        colours used, palette entries written, bytes, time\n"
    "  -q, --quiet           no progress line and no verbose lines; failures still shown\n"
    "  -h, --help            print this text and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Long options may be shortened to any unambiguous start (--inter).\n"
    "Exit status: 0 when every file was converted, 1 when any failed,\n"
    "2 for a mistake on the command line; after SIGINT, SIGTERM or SIGHUP the\n"
    "status a shell shows is 128 + the signal's number.\n";

namespace {

// The tables are searched from the start and the first matching status wins, so a status listed
// twice would only ever show its first text.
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
    {ZelFrameTooLarge, "too many pixels to keep for an animation frame"},
    {ZelBadOptions, "the ZELLIB library refused the settings (is it older than bmp2gif?)"},
    {ZelOutputIsInput, "its GIF would be written over it"},  // a link made since the command line was checked
};
// Searched before InputTexts; each text ends in a space because the GIF's shown name follows it,
// then the system's reason.
constexpr StatusText OutputTexts[] = {
    {ZelCannotOpenOutput, "cannot create "},  // missing folder, a folder, no permission
    {ZelWriteFailed, "could not finish writing "},
};

// WarningLine reads 1 to 8 bits a pixel as a palette picture, whose missing rows show the
// palette's first colour.
constexpr int MaxPaletteBits = 8;  // deeper pictures have no palette

// For example rowsFound 300 and height 480 give "the pixels end after row 300 of 480".
std::string PixelsEndText(const ZelConvertReport& report) {
  return "the pixels end after row " + std::to_string(report.rowsFound) + " of " +
         std::to_string(report.height);
}

std::string ShownOutput(const std::string& path) {
  return path == StandardStream ? "standard output" : path;
}

}  // namespace

std::string ShownInput(const std::string& path) {
  return path == StandardStream ? "standard input" : path;
}

// For example ZelCannotOpenOutput with systemError ENOENT for a.bmp to a.gif gives "a.bmp: cannot
// create a.gif: " followed by the system's text for ENOENT.
std::string FailureLine(const FileJob& job, const FileResult& result) {
  const std::string file = ShownInput(job.inputPath) + ": ";
  // The system's reason, where a file operation failed.
  const std::string reason =
      result.systemError != 0 ? ": " + std::generic_category().message(result.systemError) : "";
  // A truncation whose report has no height falls through to the table's general "its pixels are
  // cut short".
  if (result.status == ZelTruncatedBitmap && result.report.height > 0) {
    return file + PixelsEndText(result.report);
  }
  // paletteEntries 0 means the file has no palette, which the table's text covers; above 0 the
  // palette was larger than --colors, so its indices were reduced away.
  if (result.status == ZelIndexWithoutPalette && result.paletteEntries > 0) {
    return file + "its " + std::to_string(result.paletteEntries) +
           "-colour palette is more than --colors allows, so its indices are not kept and none can be "
           "made transparent";
  }
  for (const StatusText& entry : OutputTexts) {
    if (entry.status == result.status) return file + entry.text + ShownOutput(job.outputPath) + reason;
  }
  for (const StatusText& entry : InputTexts) {
    if (entry.status == result.status) return file + entry.text + reason;
  }
  // A status in neither table, such as one from a newer library, is shown by its number; the
  // system's reason is not added here.
  return file + "failed with ZELLIB status " + std::to_string(static_cast<int>(result.status));
}

std::string WarningLine(const FileJob& job, const FileResult& result) {
  const ZelConvertReport& report = result.report;
  // rowsFound at or above height means every row was there; a failed file gets no warning, as
  // FailureLine speaks for it.
  if (result.status != ZelOk || report.rowsFound >= report.height) return "";
  // What the library draws where the file holds no pixels; a JPEG or PNG
  // inside a BMP (stored as 0 bits) has them made up by its decoder.
  const char* shown = report.bitsPerPixel == 0                ? "filled in by the decoder"
                      : report.bitsPerPixel <= MaxPaletteBits ? "in the palette's first colour"
                      : report.transparent != 0               ? "transparent"
                                                               : "black";
  // For example a 24-bit file without transparency, 100 of 200 rows present, gives "x.bmp:
  // warning: the pixels end after row 100 of 200; the rest are black".
  return ShownInput(job.inputPath) + ": warning: " + PixelsEndText(report) + "; the rest are " + shown;
}

// Both endings can appear at once: a 400 x 100 frame on a 320 x 240 screen is wider and shorter,
// giving ", cut, the rest as it was".
std::string PlacementLine(const FileJob& job, int width, int height, int screenWidth, int screenHeight) {
  const bool cut = width > screenWidth || height > screenHeight;
  const bool fallsShort = width < screenWidth || height < screenHeight;
  return ShownInput(job.inputPath) + ": " + std::to_string(width) + " x " + std::to_string(height) +
         " frame placed at the top left of the " + std::to_string(screenWidth) + " x " +
         std::to_string(screenHeight) + " screen" + (cut ? ", cut" : "") + (fallsShort ? ", the rest as it was" : "");
}

// The count doubles from 2 until it reaches the colours used: 5 colours give 2, 4, then 8 entries;
// 256 stay 256; 0 or 1 colour still give 2.
std::string VerboseLine(const FileJob& job, const FileResult& result) {
  const ZelConvertReport& report = result.report;
  // The GIF's colour table holds a power of two entries, at least 2.
  int entries = 2;
  while (entries < report.colours) entries *= 2;
  // "reduced" or "exact" follows report.reduced; bytesOut reads 0 when the GIF went to a device.
  return ShownInput(job.inputPath) + " -> " + ShownOutput(job.outputPath) + ": " +
         std::to_string(report.width) + " x " + std::to_string(report.height) + ", " +
         std::to_string(report.bitsPerPixel) + "-bit, " + std::to_string(report.colours) +
         (report.reduced != 0 ? " colours (reduced)" : " colours (exact)") + ", " +
         std::to_string(entries) + " palette entries written, " + std::to_string(result.bytesIn) + " -> " +
         std::to_string(result.bytesOut) + " bytes, " + std::to_string(result.milliseconds) + " ms";
}
