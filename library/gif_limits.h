// The sizes a GIF can hold, shared by every stage: the reader refuses what
// the writer could not write.
#pragma once

constexpr int MaxGifDimension = 65535;   // GIF sizes are 16-bit fields
constexpr int MaxColourCount = 256;      // entries of the largest colour table
