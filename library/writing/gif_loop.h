// The application extension that makes an animation repeat (NETSCAPE2.0):
// decoders play the frames once and then repeat them this many times.
#pragma once

#include "writing/output_sink.h"

constexpr int RepeatForever = 0;     // the block's count for endless repetition
constexpr int MaxRepeats = 65535;    // a 16-bit count

// After the screen, before the first frame.
void WriteGifLoop(OutputSink& sink, int repeats);
