/* Does a signal handler that returns give the interrupted thread back its
 * own thread pointer? The main thread starts a worker, is interrupted by a
 * signal whose handler returns, then joins the worker. Natively pthread_self
 * is unchanged and the join succeeds. qemu-i386 7.2 resumes the main thread
 * with the worker's thread pointer: pthread_self names the worker and the
 * join fails with EDEADLK, which in a C++ program is std::thread::join
 * throwing "Resource deadlock avoided" and the program aborting.
 *
 * So bmp2gif runs no handler that returns: its stop signals are blocked in
 * every thread and taken by one thread that waits for them (sigwait). This
 * probe is run by tests/run_32bit.sh to show whether the emulator at hand
 * has the fault; its status says so (0 sound, 1 faulty), nothing depends
 * on it. */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static volatile sig_atomic_t caught;

static void OnSignal(int signal) { caught = signal; }

static void* SleepAWhile(void* unused) {
  (void)unused;
  usleep(300000);
  return NULL;
}

int main(void) {
  signal(SIGINT, OnSignal);
  pthread_t worker;
  if (pthread_create(&worker, NULL, SleepAWhile, NULL) != 0) return 2;
  const pthread_t before = pthread_self();
  pthread_kill(before, SIGINT);
  while (!caught) usleep(1000);
  const int sameThread = pthread_equal(before, pthread_self());
  const int joined = pthread_join(worker, NULL);
  printf("after a signal handler returned: %s, pthread_join %s\n",
         sameThread ? "the same thread pointer" : "another thread's thread pointer",
         joined == 0 ? "succeeded" : "failed");
  return sameThread && joined == 0 ? 0 : 1;
}
