#include "core/low_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/process_state.h"

namespace stirpex::core {

namespace {

using process::allocMayFail;
using process::memoryReserve;

// The message when memory runs out again before the first failure is reported.
constexpr char kLastWord[] = "GEDCOM ERROR:  Memory Error Number 3 has occurred\n";

// The first failure gives up the reserve and unwinds with error 3 to the boundary, which
// says so and ends the program. Should memory run out again on the way (the reserve gone),
// nothing can unwind any more: the last word is written and the program ends here.
void onNoMemory() {
  if (allocMayFail > 0) throw std::bad_alloc();
  if (memoryReserve) {
    std::free(memoryReserve);
    memoryReserve = nullptr;
    raiseError(GED_ERR_NO_MEMORY);
  }
  ssize_t ignored = write(STDERR_FILENO, kLastWord, sizeof kLastWord - 1);
  (void)ignored;
  cleanUpForFatalEnd();
  _exit(255);
}

}  // namespace

void installMemoryHandler() {
  if (!memoryReserve) memoryReserve = std::malloc(GED_MEMORY_RESERVE);
  std::set_new_handler(onNoMemory);
}

GedAllocMayFail::GedAllocMayFail() { ++allocMayFail; }

GedAllocMayFail::~GedAllocMayFail() { --allocMayFail; }

}  // namespace stirpex::core
