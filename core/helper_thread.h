// GedHelperThread: a task of the engine's own on a thread of its own, for work
// that only reads what the starting thread leaves alone meanwhile. Signals stay
// with the thread that starts it; memory the task cannot have fails the task
// (std::bad_alloc, as any exception), so that the caller can do the work itself.
#pragma once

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

}  // namespace stirpex::core
