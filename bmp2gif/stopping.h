// Stopping on a signal: SIGINT, SIGTERM and SIGHUP only raise a flag (set
// by a thread that waits for them) that the conversions read as rows are
// encoded, so that each ends soon and removes its temporary file; the
// program then ends as the signal would have ended it. SIGBUS (a mapped BMP cut short by another program) cannot
// be waited out: the program says so and ends at once with status 1.
#pragma once

#include <string>

// Blocks the stop signals and starts the thread that waits for them, and
// installs the SIGBUS handler; call before any other thread starts, so that
// every thread inherits the blocked signals.
void CatchStopSignals();

// The signal that asked the program to stop, or 0.
int StopSignal();

// Ends the process as signal would (status 128 + signal to a shell).
[[noreturn]] void EndBySignal(int signal);

// The GIF this thread is writing, named in the message on SIGBUS and whose
// temporary files are then removed; "" when it writes none.
void SetThreadOutput(const std::string& inputPath, const std::string& outputPath);
