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
bool reporting = false;

// The message when the report of the error could not be made either.
constexpr char kLastWord[] = "GEDCOM ERROR:  Memory Error Number 3 has occurred\n";

void onNoMemory() {
  if (mayFail > 0) throw std::bad_alloc();
  std::free(reserve);
  reserve = nullptr;
  if (!reporting) {
    reporting = true;
    ged_error(GED_ERR_NO_MEMORY, nullptr);  // the program's handler ends the program here
  } else {
    ssize_t ignored = write(STDERR_FILENO, kLastWord, sizeof kLastWord - 1);
    (void)ignored;
  }
  ged_fatal_exit();
}

}  // namespace

void ged_install_memory_handler() {
  if (!reserve) reserve = std::malloc(GED_MEMORY_RESERVE);
  std::set_new_handler(onNoMemory);
}

GedAllocMayFail::GedAllocMayFail() { ++mayFail; }

GedAllocMayFail::~GedAllocMayFail() { --mayFail; }
