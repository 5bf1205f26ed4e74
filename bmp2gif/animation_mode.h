// bmp2gif --animate: the inputs, in order, as the frames of one animated
// GIF, written to the -o path (or standard output) only once it is whole.
#pragma once

#include "arguments.h"
#include "progress.h"

// Makes the animation and reports as bmp2gif does; gives the exit status:
// 0 when the GIF was written, 1 when a frame or the writing failed (the
// first failure is reported and nothing is written).
int MakeAnimation(const ParsedCommandLine& command, ProgressLine& progress);
