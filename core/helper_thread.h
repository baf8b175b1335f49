// GedHelperThread: a task of the engine's own on a thread of its own, for work
// that only reads what the starting thread leaves alone meanwhile. Signals stay
// with the thread that starts it; memory the task cannot have fails the task
// (std::bad_alloc, as any exception), so that the caller can do the work itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace stirpex::core {

class GedHelperThread {
 public:
  GedHelperThread() = default;
  ~GedHelperThread() { join(); }
  GedHelperThread(const GedHelperThread&) = delete;
  GedHelperThread& operator=(const GedHelperThread&) = delete;

  // Starts task once the task before is done; false when no thread can be had.
  bool start(std::function<bool()> task);
  // Waits for the task: true when it was started and returned true.
  bool join();

 private:
  std::thread thread_;
  bool succeeded_ = false;  // the task's answer, written by its thread before it ends
};

// Runs task(k) for each k below count on a helper thread of its own, and meanwhile calls tick
// on this thread every HELPER_TICK_MILLISECONDS until every task has ended (the status box keeps
// turning, and the user may stop the job there). Where no thread can be had for task k, neither
// it nor the tasks after it are started. When tick throws, *stop is set, the tasks are waited
// for, and the exception goes on. Returns how many tasks were started: the caller does the work
// of the others itself.
size_t runOnHelperThreads(size_t count, const std::function<void(size_t)>& task,
                          const std::function<void()>& tick, std::atomic<bool>* stop);

// How often runOnHelperThreads ticks while it waits.
constexpr int HELPER_TICK_MILLISECONDS = 20;

}  // namespace stirpex::core
