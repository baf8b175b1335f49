// Process-wide record of the program's temporary files, so that every way out
// of the program, the fatal ones included, leaves none of them behind.
#pragma once

#include <string>

// Remembers a temporary file to be removed if the program ends on a fatal error
// or on a signal that ends it (hang-up, interrupt, quit, termination).
void ged_temp_track(const std::string& path);
// Forgets a temporary file (after it was removed or renamed by its owner).
void ged_temp_untrack(const std::string& path);
// Removes every tracked temporary file.
void ged_temp_remove_all();

// Function run before a fatal exit, e.g. to give the terminal back; null for none.
void ged_set_fatal_hook(void (*hook)());
// Ends the program at once with exit status 255: runs the fatal hook, flushes
// open output streams, removes the tracked temporary files.
[[noreturn]] void ged_fatal_exit();
