// zellib._zellib.Animation, the library's animation writer for
// zellib.Animation (zellib/_animation.py), which checks the arguments.
#pragma once

#include <pybind11/pybind11.h>

void DefineAnimation(pybind11::module_& module);
