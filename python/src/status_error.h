// Library statuses raised as zellib.Error, or zellib.FileError (an OSError
// with the system's reason) for the statuses whose cause is the file system.
#pragma once

#include <pybind11/pybind11.h>

#include "bitmap_to_gif.h"

// Looks up the exception classes of zellib._errors; called once, at import.
void LoadErrorClasses();

// Raises the status's exception, carrying the status, its name in
// bitmap_to_gif.h and the library's text; for a file's status also the
// system's error number (0: not known) and the path (None: no path).
// Needs the GIL.
[[noreturn]] void RaiseStatus(ZelStatus status, int systemError = 0,
                              const pybind11::object& filename = pybind11::none());
