// When memory runs out. Every allocation through operator new that fails takes
// the program's memory-error path: error 3 is thrown, and its boundary shows it
// (a box, or its message on standard error) and ends the program (temporary
// files removed, terminal given back, exit status 255). A small reserve, given
// up first, leaves room to unwind and say so.
// Code that has its own way round a failed allocation opens a GedAllocMayFail
// scope, inside which the allocation throws std::bad_alloc as usual.
#pragma once

#include <cstddef>

namespace stirpex::core {

// Bytes held back from the start for the memory error's own message.
constexpr size_t GED_MEMORY_RESERVE = 512 * 1024;
// The error code of memory that cannot be had.
constexpr int GED_ERR_NO_MEMORY = 3;

// Takes the reserve and installs the handler of failed allocations.
void installMemoryHandler();

// While one exists, a failed allocation throws std::bad_alloc to its caller.
class GedAllocMayFail {
 public:
  GedAllocMayFail();
  ~GedAllocMayFail();
  GedAllocMayFail(const GedAllocMayFail&) = delete;
  GedAllocMayFail& operator=(const GedAllocMayFail&) = delete;
};

}  // namespace stirpex::core
