// Library statuses raised as zellib.Error, or zellib.FileError for the
// statuses whose cause is the file system.
#pragma once

#include <pybind11/pybind11.h>

#include "bitmap_to_gif.h"

// Looks up the exception classes of zellib._errors; called once, at import.
void LoadErrorClasses();

// Raises the status's exception, carrying the status, its name in
// bitmap_to_gif.h and the library's text. Needs the GIL.
[[noreturn]] void RaiseStatus(ZelStatus status);
