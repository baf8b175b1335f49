// What must stay process-wide, and why: everything of the engine that is not
// handed to it as an argument is named here (nm finds no other mutable state in
// core/). Each is here because what reads it can be handed nothing:
//
// - a signal handler runs in whatever the process was doing, takes no argument
//   and may only read fixed memory (no allocation, no lock): the table of
//   temporary files it removes, the terminal's restore, and the state of a stop
//   asked for by an interrupt (core/cleanup.h);
// - the handler of failed allocations (std::set_new_handler) takes no argument
//   either: the low-memory reserve it gives up to unwind and say so, and the
//   per-thread permission to fail instead (core/low_memory.h).
//
// Above the engine, the toolkit's one desktop (desktop(), toolkit/
// TGedDesktop.cpp) is process-wide as FINAL CUT's application object is: the
// toolkit calls the program's windows back without a way to pass it.
#pragma once

#include <signal.h>

namespace stirpex::core {

// Most temporary files tracked at once, and the longest path kept for one.
constexpr int GED_TEMP_SLOTS = 64;
constexpr int GED_TEMP_PATH_MAX = 4096;

namespace process {

// The tracked temporary files; a slot is free while its first byte is NUL. Written only with
// the ending signals blocked, read by their handler.
extern char tempSlots[GED_TEMP_SLOTS][GED_TEMP_PATH_MAX];
// The prefix of the numbered files of the tracked folder (its path, a slash and the start of
// their names; empty for none), and how many numbers may have a file: the handler removes
// them and the folder, as it removes the table's files.
extern char tempFolder[GED_TEMP_PATH_MAX];
extern volatile sig_atomic_t tempFolderFiles;
// True once the handler of the ending signals is installed (the first tracked file does it).
extern bool signalsInstalled;
// Gives the terminal back, in the signal handler and at a fatal end; null for none.
extern void (*terminalRestore)();
// A stop asked for by an interrupt and not yet taken by a job.
extern volatile sig_atomic_t stopPending;
// The jobs running that can stop (their status boxes count themselves).
extern volatile sig_atomic_t jobsRunning;
// Nonzero when an interrupt stops the running job rather than ending the program.
extern volatile sig_atomic_t interruptStops;

// Held back from the start for the memory error's own unwinding and message; null once given up.
extern void* memoryReserve;
// Per thread: above 0 while a failed allocation throws std::bad_alloc to its caller.
extern thread_local int allocMayFail;

}  // namespace stirpex::core::process

}  // namespace stirpex::core
