/*
 * Runs a task on a second thread and turns its end, by return or by exception, into a bool read
 * after joining. runOnHelperThreads starts one such thread per index, then waits on a condition
 * variable while the calling thread ticks. A running count, kept under the mutex, tells when the
 * last task has ended.
 */
#include "core/helper_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/cleanup.h"
#include "core/low_memory.h"

namespace stirpex::core {

bool GedHelperThread::start(std::function<bool()> task) {
  // Assigning over a joinable std::thread would terminate the program, and the earlier task may
  // still write succeeded_.
  join();
  succeeded_ = false;
  GedSignalsBlocked blocked(true);  // the new thread starts with every signal blocked
  try {
    thread_ = std::thread([this, task = std::move(task)]() {
      try {
        // Without this scope a failed allocation would take the handler's reserve path; here
        // bad_alloc is caught below and becomes false.
        GedAllocMayFail mayFail;
        succeeded_ = task();
      } catch (...) {
        succeeded_ = false;
      }
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool GedHelperThread::join() {
  if (thread_.joinable()) thread_.join();
  return succeeded_;
}

size_t runOnHelperThreads(size_t count, const std::function<void(size_t)>& task,
                          const std::function<void()>& tick, std::atomic<bool>* stop) {
  std::mutex mutex;
  std::condition_variable ended;
  size_t running = 0;  // under mutex
  // Each task tells its end, however it ends.
  struct Ended {
    std::mutex& mutex;
    std::condition_variable& ended;
    size_t& running;
    ~Ended() {
      std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) ended.notify_one();
    }
  };
  std::vector<GedHelperThread> threads(count);  // after what the tasks use: gone first
  size_t started = 0;
  for (; started < count; ++started) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Counted before the thread exists: a quick task could otherwise take running below zero,
      // which wraps in a size_t.
      ++running;
    }
    bool up = threads[started].start([&, k = started] {
      Ended end{mutex, ended, running};
      task(k);
      return true;
    });
    if (!up) {
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      break;
    }
  }
  std::unique_lock<std::mutex> lock(mutex);
  while (!ended.wait_for(lock, std::chrono::milliseconds(HELPER_TICK_MILLISECONDS), [&] { return running == 0; })) {
    // tick runs unlocked, since a task needs the mutex to report its end.
    lock.unlock();
    try {
      if (tick) tick();
    } catch (...) {
      if (stop) *stop = true;  // a stopped job: the tasks end before it goes on
      lock.lock();
      ended.wait(lock, [&] { return running == 0; });
      throw;
    }
    lock.lock();
  }
  lock.unlock();
  for (GedHelperThread& thread : threads) thread.join();
  return started;
}

}  // namespace stirpex::core
