#include "batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How often the waiting thread wakes to redraw the progress line when no
// file finishes.
constexpr auto ProgressWake = std::chrono::milliseconds(250);

}  // namespace

void ConvertAll(const std::vector<FileJob>& jobs, const ZelConvertOptions& options,
                unsigned threadCount, ProgressLine& progress, const ResultHandler& handleResult) {
  std::atomic<size_t> nextJob{0};
  std::mutex mutex;                 // guards what follows
  std::condition_variable finished; // signalled when a job is done
  std::vector<FileResult> results(jobs.size());
  std::vector<bool> done(jobs.size(), false);
  size_t filesDone = 0;
  uint64_t bytesDone = 0;

  auto work = [&] {
    for (size_t index; (index = nextJob++) < jobs.size();) {
      FileResult result = ConvertFile(jobs[index], options);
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
        bytesNow = bytesDone;
      }
      progress.Update(filesNow, bytesNow);
    }
    handleResult(index, result);
  }
  for (std::thread& worker : workers) worker.join();
}
