// File operations of the index layer that report their failures through raiseError; each
// returns the underlying call's result.
#pragma once

#include <cstdio>
#include <string>

namespace stirpex::core {
class Reporter;
}

namespace stirpex::index {

// fopen(3) of a stream (410 on null, with the file and why).
FILE* openIndexFile(const char* path, const char* mode);
// Creates an index file of our own exclusively under a fresh name "GDH......" in the current
// directory, tracked for removal at a fatal end; its handle and absolute path, or -1 (409,
// said through reporter; null: standard error).
int createIndexTemp(std::string* path, core::Reporter* reporter);

}  // namespace stirpex::index
