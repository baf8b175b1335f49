// File operations of the index layer that report their failures through ged_error; each
// returns the underlying call's result.
#pragma once

#include <cstdio>
#include <string>

namespace stirpex::core {
class Reporter;
}

// fopen(3) of a stream (410 on null, with the file and why).
FILE* gedhash_fopen(const char* path, const char* mode);
// Creates an index file of our own exclusively under a fresh name "GDH......" in the current
// directory, tracked for removal at a fatal end; its handle and absolute path, or -1 (409,
// said through reporter; null: standard error).
int gedhash_create_temp(std::string* path, stirpex::core::Reporter* reporter);
