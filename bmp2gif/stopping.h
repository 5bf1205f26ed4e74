// Stopping on a signal: SIGINT, SIGTERM and SIGHUP only raise a flag that
// the conversions read as rows are encoded, so that each ends soon and
// removes its temporary file; the program then ends as the signal would
// have ended it. SIGBUS (a mapped BMP cut short by another program) cannot
// be waited out: the program says so and ends at once with status 1.
#pragma once

#include <string>

// Installs the handlers; call before any thread starts.
void CatchStopSignals();

// The signal that asked the program to stop, or 0.
int StopSignal();

// Ends the process as signal would (status 128 + signal to a shell).
[[noreturn]] void EndBySignal(int signal);

// The GIF this thread is writing, named in the message on SIGBUS and whose
// temporary files are then removed; "" when it writes none.
void SetThreadOutput(const std::string& inputPath, const std::string& outputPath);
