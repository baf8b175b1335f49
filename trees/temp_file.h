// The engine's temporary work files ("tempsort", "out"): made
// beside a given file under its directory and extension, with six random
// characters before the extension, created exclusively, and tracked so that
// a fatal end or an ending signal removes them. A TreeTempFile removes its
// file when it goes out of scope, so a stopped job leaves none behind.
#pragma once

#include <cstdio>
#include <string>

#include "trees/tree_output.h"

namespace stirpex::trees {

class TreeTempFile {
 public:
  // Creates the temporary file named like name beside path, open for reading and writing;
  // "Error opening ..." (fatal) when it cannot be made.
  TreeTempFile(const std::string& path, const char* name);
  // Closes the stream, if open, and removes the file, unless it was released.
  ~TreeTempFile();
  TreeTempFile(const TreeTempFile&) = delete;
  TreeTempFile& operator=(const TreeTempFile&) = delete;

  // Absolute path of the file.
  const std::string& path() const { return path_; }
  // The descriptor, or -1 once it was handed to stream() or closed.
  int descriptor() const { return fd_; }
  // A stream on the file in the given mode, named by its path, made on first call (fatal when
  // it cannot be).
  TreeStream stream(const char* mode);
  // Closes the stream ("Fatal error closing a file", fatal, when a write or the close failed)
  // or the descriptor; the file stays until the object goes.
  void close();
  // Opens the file under its name again, for reading and writing (after another file was
  // moved over it); fatal when it cannot be.
  void reopen();
  // Closes the file and renames it over path, replacing what had that name in one step, and
  // forgets it; message (fatal) when that fails.
  void moveTo(const std::string& path, const char* message = nullptr);

 private:
  std::string path_;
  int fd_ = -1;
  FILE* stream_ = nullptr;
};

}  // namespace stirpex::trees
