// Converts a list of files on several threads, handing each result back on
// the calling thread in input order.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "conversion.h"
#include "progress.h"

// Called on the calling thread for job 0, 1, 2, ... in turn.
using ResultHandler = std::function<void(size_t jobIndex, const FileResult& result)>;

// Runs ConvertFile for every job on threadCount threads (at most one per
// job); while it waits for the next result in order, it keeps progress up
// to date. Once a stop signal has come, the jobs not yet started end as
// ZelCancelled without being read.
void ConvertAll(const std::vector<FileJob>& jobs, const ZelConvertOptions& options, bool strict,
                unsigned threadCount, ProgressLine& progress, const ResultHandler& handleResult);
