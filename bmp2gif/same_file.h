// Whether the command line would write over one of its own inputs, or write
// two GIFs to one file, however the paths are spelt ("a.bmp" and "./a.bmp",
// a link, a hard link): found before anything is converted.
#pragma once

#include <string>
#include <vector>

#include "arguments.h"

// What is wrong, as a usage error; "" when every output is a file of its own
// (or, for --animate, every job names the same one).
std::string SameFileProblem(const std::vector<FileJob>& jobs);
