#include "core/low_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "core/cleanup.h"
#include "core/errors.h"

namespace {

void* reserve = nullptr;
// Per thread: a thread reading a part of a file on its own may let its allocations fail.
thread_local int mayFail = 0;

// The message when memory runs out again before the first failure is reported.
constexpr char kLastWord[] = "GEDCOM ERROR:  Memory Error Number 3 has occurred\n";

// The first failure gives up the reserve and unwinds with error 3 to the boundary, which
// says so and ends the program. Should memory run out again on the way (the reserve gone),
// nothing can unwind any more: the last word is written and the program ends here.
void onNoMemory() {
  if (mayFail > 0) throw std::bad_alloc();
  if (reserve) {
    std::free(reserve);
    reserve = nullptr;
    ged_error(GED_ERR_NO_MEMORY);
  }
  ssize_t ignored = write(STDERR_FILENO, kLastWord, sizeof kLastWord - 1);
  (void)ignored;
  stirpex::core::cleanUpForFatalEnd();
  _exit(255);
}

}  // namespace

void ged_install_memory_handler() {
  if (!reserve) reserve = std::malloc(GED_MEMORY_RESERVE);
  std::set_new_handler(onNoMemory);
}

GedAllocMayFail::GedAllocMayFail() { ++mayFail; }

GedAllocMayFail::~GedAllocMayFail() { --mayFail; }
