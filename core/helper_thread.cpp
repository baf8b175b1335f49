#include "core/helper_thread.h"

#include <system_error>
#include <utility>

#include "core/cleanup.h"
#include "core/low_memory.h"

namespace stirpex::core {

bool GedHelperThread::start(std::function<bool()> task) {
  join();
  succeeded_ = false;
  GedSignalsBlocked blocked(true);  // the new thread starts with every signal blocked
  try {
    thread_ = std::thread([this, task = std::move(task)]() {
      try {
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

}  // namespace stirpex::core
