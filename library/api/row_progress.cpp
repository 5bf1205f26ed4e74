/*
 * Wraps a GifRows so that each row the writer takes is counted, and every ProgressEveryRows rows
 * the caller's function is asked whether to go on. Rows read for the palette use the same rate but
 * report 0 rows done. Once the function returns nonzero, cancelled stays set and Tell calls it no
 * more. TellRowsDone still makes its final call.
 */
#include "api/row_progress.h"

namespace {

// Tells the caller every ProgressEveryRows rows of count; false once it asked to stop.
bool Tell(RowProgress& progress, unsigned count, unsigned rowsDone) {
  // The counts start at 1, so the function is first told at row 64, then 128, and so on; it is not
  // told on the first row.
  if (!progress.cancelled && count % ProgressEveryRows == 0) {
    progress.cancelled = progress.report(progress.context, rowsDone, progress.rowsTotal) != 0;
  }
  return !progress.cancelled;
}

ZelStatus TakeRow(RowProgress& progress, GifRowFn read, int y, uint8_t* buffer, const uint8_t** row) {
  ++progress.rowsTaken;
  // The check comes before the read, so a stop request turns this row into ZelCancelled without
  // reading it.
  if (!Tell(progress, progress.rowsTaken, progress.rowsTaken)) return ZelCancelled;
  return read(progress.rows.context, y, buffer, row);
}

ZelStatus ReadTakenRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  auto& progress = *static_cast<RowProgress*>(context);
  return TakeRow(progress, progress.rows.read, y, buffer, row);
}

ZelStatus ReadTakenPackedRow(void* context, int y, uint8_t* buffer, const uint8_t** row) {
  auto& progress = *static_cast<RowProgress*>(context);
  return TakeRow(progress, progress.rows.readPacked, y, buffer, row);
}

}  // namespace

bool CountedRowTold(RowProgress& progress) {
  ++progress.rowsCounted;
  return Tell(progress, progress.rowsCounted, 0);
}

GifRows ProgressGifRows(const GifRows& rows, RowProgress& progress) {
  progress.rows = rows;
  progress.rowsTotal = static_cast<unsigned>(rows.height);
  progress.rowsTaken = 0;
  // A packed reader is offered only when the source has one.
  return {rows.width, rows.height, rows.bitsPerPixel, ReadTakenRow,
          rows.readPacked != nullptr ? ReadTakenPackedRow : nullptr, &progress};
}

ZelStatus TellRowsDone(RowProgress& progress) {
  // Called whether or not an earlier call asked to stop.
  progress.cancelled = progress.report(progress.context, progress.rowsTotal, progress.rowsTotal) != 0;
  return progress.cancelled ? ZelCancelled : ZelOk;
}
