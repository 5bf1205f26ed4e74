// The caller's progress function (ZelConvertOptions.progress), told how far
// a conversion has come and able to stop it: while the rows are counted for
// a chosen palette, as the writer takes rows, and at the end.
#pragma once

#include "bitmap_to_gif.h"
#include "writing/gif_picture.h"

// How often, in rows, the progress function is told.
constexpr unsigned ProgressEveryRows = 64;

struct RowProgress {
  ZelProgressFn report = nullptr;  // null: nobody is told, nothing stops
  void* context = nullptr;
  unsigned rowsTotal = 0;          // the picture's height
  unsigned rowsCounted = 0;        // read for the palette
  unsigned rowsTaken = 0;          // taken by the writer, interlaced passes included
  bool cancelled = false;          // the function asked to stop; it is not told again
  GifRows rows{};                  // the rows the writer is given through ProgressGifRows
};

// One more row read while the palette is chosen (told with no rows done):
// false once the caller has asked to stop.
bool CountedRowTold(RowProgress& progress);
// rows as the writer takes them, each counted; a row function then returns
// ZelCancelled once the caller asks to stop. progress must stay in place
// while they are read.
GifRows ProgressGifRows(const GifRows& rows, RowProgress& progress);
// The last call, once every row is written: ZelCancelled when the caller
// asks to stop even then, else ZelOk.
ZelStatus TellRowsDone(RowProgress& progress);
