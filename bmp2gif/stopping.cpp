#include "stopping.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void NoteStop(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
}

#if !defined(_WIN32)
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t PathRoom = 4096;
constexpr size_t MaxWriters = 1025;  // the most threads, and the main one
constexpr char TemporaryMark[] = ".zel-";  // the library's temporary files: GIF.zel-XXXXXXXX.tmp
constexpr char TemporaryEnd[] = ".tmp";

// What a thread writes, kept where the SIGBUS handler can read it without
// allocating: the input's name, the GIF's folder and its file name.
struct Writer {
  std::atomic<bool> active{false};
  char input[PathRoom];
  char folder[PathRoom];
  char name[PathRoom];
};
Writer writers[MaxWriters];
std::atomic<size_t> writerCount{0};
thread_local Writer* threadWriter = nullptr;

void Put(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

bool IsTemporaryOf(const char* entry, const char* name) {
  const size_t nameLength = std::strlen(name), markLength = sizeof TemporaryMark - 1;
  const size_t entryLength = std::strlen(entry), endLength = sizeof TemporaryEnd - 1;
  return entryLength > nameLength + markLength + endLength && std::strncmp(entry, name, nameLength) == 0 &&
         std::strncmp(entry + nameLength, TemporaryMark, markLength) == 0 &&
         std::strcmp(entry + entryLength - endLength, TemporaryEnd) == 0;
}

// Removes the library's temporary files for writer's GIF, reading the folder
// with system calls only (opendir allocates).
void RemoveTemporaries(const Writer& writer) {
#if defined(__linux__)
  const int folder = open(writer.folder, O_RDONLY | O_DIRECTORY);
  if (folder < 0) return;
  alignas(8) char entries[8192];
  for (long got; (got = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* entry = entries + at + 19;
      if (IsTemporaryOf(entry, writer.name)) unlinkat(folder, entry, 0);
      at += length;
    }
  }
  close(folder);
#else
  (void)writer;
#endif
}

// The writer of the thread that read past the end of a mapped file; for a
// thread of the library's own (making rows ahead), the only writer there is.
const Writer* FaultingWriter() {
  if (threadWriter != nullptr) return threadWriter;
  const Writer* found = nullptr;
  const size_t count = writerCount.load();
  for (size_t i = 0; i < count && i < MaxWriters; ++i) {
    if (!writers[i].active.load()) continue;
    if (found != nullptr) return nullptr;
    found = &writers[i];
  }
  return found;
}

void OnBusError(int) {
  const Writer* writer = FaultingWriter();
  Put("bmp2gif: ");
  Put(writer != nullptr ? writer->input : "a file");
  Put(": the file was cut short while it was read (changed by another program?)\n");
  const size_t count = writerCount.load();
  for (size_t i = 0; i < count && i < MaxWriters; ++i) {
    if (writers[i].active.load()) RemoveTemporaries(writers[i]);
  }
  _exit(1);
}

// The thread that waits for the stop signals, and the signals it waits for.
sigset_t waitedSignals;
pthread_t waiter;
bool waiterStarted = false;
std::atomic<bool> waiterEnding{false};

void* WaitForStopSignals(void*) {
  for (int signal = 0;;) {
    if (sigwait(&waitedSignals, &signal) != 0) continue;
    if (waiterEnding) return nullptr;
    NoteStop(signal);
  }
}

void Copy(char (&to)[PathRoom], const std::string& text) {
  const size_t length = text.size() < PathRoom - 1 ? text.size() : PathRoom - 1;
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}
#endif

}  // namespace

void CatchStopSignals() {
#if defined(_WIN32)
  std::signal(SIGINT, NoteStop);
  std::signal(SIGTERM, NoteStop);
#else
  // The stop signals are blocked in every thread (the conversions' threads
  // inherit the mask) and taken by one thread that waits for them, so no
  // handler ever interrupts a conversion and returns into it. A signal that
  // the program was started with ignored (nohup) stays ignored.
  sigemptyset(&waitedSignals);
  for (const int signal : StopSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler != SIG_IGN) sigaddset(&waitedSignals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &waitedSignals, nullptr);
  waiterStarted = pthread_create(&waiter, nullptr, WaitForStopSignals, nullptr) == 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnBusError;
  sigaction(SIGBUS, &action, nullptr);
#endif
}

int StopSignal() { return stopSignal.load(); }

void EndBySignal(int signal) {
#if !defined(_WIN32)
  // The waiting thread ends first: while it waits for the signal, a signal
  // sent to the whole process may go to it instead of ending the process.
  if (waiterStarted) {
    waiterEnding = true;
    pthread_kill(waiter, signal);
    pthread_join(waiter, nullptr);
  }
  std::signal(signal, SIG_DFL);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, signal);
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
#else
  std::signal(signal, SIG_DFL);
#endif
  std::raise(signal);
  std::_Exit(128 + signal);  // where the signal does not end a process
}

void SetThreadOutput(const std::string& inputPath, const std::string& outputPath) {
#if defined(_WIN32)
  (void)inputPath;
  (void)outputPath;
#else
  if (threadWriter == nullptr) {
    const size_t slot = writerCount++;
    if (slot >= MaxWriters) return;
    threadWriter = &writers[slot];
  }
  Writer& writer = *threadWriter;
  writer.active = false;
  if (outputPath.empty()) return;
  const std::filesystem::path path(outputPath);
  Copy(writer.input, inputPath);
  Copy(writer.folder, path.has_parent_path() ? path.parent_path().string() : ".");
  Copy(writer.name, path.filename().string());
  writer.active = true;
#endif
}
