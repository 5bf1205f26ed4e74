#include "batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "stopping.h"

namespace {

// How often the waiting thread wakes to redraw the progress line when no
// file finishes (and to see a stop signal).
constexpr auto ProgressWake = std::chrono::milliseconds(250);

}  // namespace

void ConvertAll(const std::vector<FileJob>& jobs, const ZelConvertOptions& options, bool strict,
                unsigned threadCount, ProgressLine& progress, const ResultHandler& handleResult) {
  std::atomic<size_t> nextJob{0};
  std::mutex mutex;                 // guards what follows
  std::condition_variable finished; // signalled when a job is done
  std::vector<FileResult> results(jobs.size());
  std::vector<bool> done(jobs.size(), false);
  size_t filesDone = 0;
  uint64_t bytesDone = 0;
  const std::unique_ptr<RowProgress[]> rows(new RowProgress[jobs.size()]);
  std::vector<std::atomic<uint64_t>> sizes(jobs.size());  // each BMP's size once it is known

  auto work = [&] {
    for (size_t index; (index = nextJob++) < jobs.size();) {
      FileResult result;
      if (StopSignal() != 0) {
        result.status = ZelCancelled;
      } else {
        const FileJob& job = jobs[index];
        SetThreadOutput(job.inputPath, job.outputPath == StandardStream ? "" : job.outputPath);
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(job.inputPath, error);
        sizes[index] = error ? 0 : size;  // standard input and pipes: not known
        result = ConvertFile(job, options, strict, rows[index]);
        SetThreadOutput("", "");
      }
      std::lock_guard<std::mutex> lock(mutex);
      results[index] = result;
      done[index] = true;
      ++filesDone;
      bytesDone += result.bytesIn;
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  const size_t workerCount = std::min<size_t>(std::max(threadCount, 1u), jobs.size());
  for (size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

  // The bytes of the files being converted that their rows done stand for
  // (called with the mutex held).
  auto bytesUnderWay = [&](size_t from) {
    uint64_t bytes = 0;
    const size_t started = std::min(nextJob.load(), jobs.size());
    for (size_t i = from; i < started; ++i) {
      const unsigned total = rows[i].rowsTotal;
      if (done[i]) continue;
      if (total != 0) bytes += sizes[i].load() / total * rows[i].rowsDone;
    }
    return bytes;
  };
  for (size_t index = 0; index < jobs.size(); ++index) {
    FileResult result;
    for (bool ready = false; !ready;) {
      size_t filesNow = 0;
      uint64_t bytesNow = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done[index]) finished.wait_for(lock, ProgressWake);
        ready = done[index];
        if (ready) result = results[index];
        filesNow = filesDone;
        bytesNow = bytesDone + bytesUnderWay(index);
      }
      const RowProgress& first = rows[0];
      progress.Update(filesNow, bytesNow, first.rowsDone, first.rowsTotal);
    }
    handleResult(index, result);
  }
  for (std::thread& worker : workers) worker.join();
}
