// What every fuzz target shares: a quiet screen, a private working directory,
// the boundary that catches an error ending the input's job, and the check
// that a run left behind only the files it was allowed to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/errors.h"

using namespace stirpex::core;

namespace stirpex::core {
class Reporter;
}

// Caught where the program would show the error; for a fatal one the program would end with
// exit status 255, so the tracked temporary files are removed by fuzz_check_directory.
void fuzz_caught(const stirpex::core::Error& error);

// A reporter that says nothing and never stops a job.
stirpex::core::Reporter& fuzz_reporter();

// Installed for the length of one input: the working directory.
class FuzzRun {
 public:
  FuzzRun();
  ~FuzzRun();
  FuzzRun(const FuzzRun&) = delete;
  FuzzRun& operator=(const FuzzRun&) = delete;
};

// Writes bytes to name in the working directory; false when it cannot.
bool fuzz_write_file(const char* name, const uint8_t* data, size_t size);
// The bytes of name in the working directory, or "" without it.
std::string fuzz_read_file(const char* name);
// Removes the allowed files (a name ending in "*" allows every name it begins, and
// anything named input* is allowed) from the working directory;
// aborts, naming them, when any other file was left there. After a fatal
// condition the tracked temporary files are removed first, as the fatal end does.
void fuzz_check_directory(std::initializer_list<const char*> allowed);
// Takes the next byte of the input (0 when exhausted).
uint8_t fuzz_take(const uint8_t*& data, size_t& size);
