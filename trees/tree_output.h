// Writing the engine's output files: a write or a close that fails ends the
// run (the file stays as far as it was written), so that no short file is
// taken for a finished one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Writes length bytes; "fwrite error in efwrite\n" (fatal) when fewer are stored.
void treeWrite(FILE* file, const void* bytes, size_t length);
inline void treeWrite(FILE* file, const std::string& text) {
  treeWrite(file, text.data(), text.size());
}
// Closes the file; "Fatal error closing a file" (fatal) when a write failed or the close does.
void treeClose(FILE* file);
