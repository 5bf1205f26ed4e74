// A picture handed to encode() or Animation.add(): NumPy's view of it, and
// where its channels lie.
#pragma once

#include <pybind11/numpy.h>

#include "picture_bmp.h"

// Anything NumPy reads as an array: arrays, the array interface, buffers.
// TypeError for anything else.
pybind11::array PixelArray(const pybind11::object& pixels);

// The array's layout, or TypeError / ValueError for what encode() cannot
// take, zellib.Error ZelTooLargeForGif for a side over 65535. Valid while
// the array's memory is: read it with the GIL held.
PixelLayout LayoutOf(const pybind11::array& array);
