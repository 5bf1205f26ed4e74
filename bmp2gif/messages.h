// What bmp2gif tells its user: the help text, a line per failed file, and
// the verbose line per converted file. The texts are bmp2gif's own, not
// ZelStatusText's.
#pragma once

#include <string>

#include "arguments.h"
#include "conversion.h"

extern const char HelpText[];

// "FILE: what is wrong" for a file that failed (result.status != ZelOk).
std::string FailureLine(const FileJob& job, const FileResult& result);

// "FILE: warning: the pixels end after row N of M; ..." for a converted file
// cut short, else "".
std::string WarningLine(const FileJob& job, const FileResult& result);

// "FILE -> GIF: 640 x 480, 8-bit, 256 colours (exact), ..." for a converted file.
std::string VerboseLine(const FileJob& job, const FileResult& result);

// "FRAME: 16 x 16 frame placed at the top left of the 320 x 240 screen, the
// rest as it was" (or "..., cut") for an animation's frame of another size.
std::string PlacementLine(const FileJob& job, int width, int height, int screenWidth, int screenHeight);

// The name a path is shown by: "-" is "standard input" or "standard output".
std::string ShownInput(const std::string& path);
