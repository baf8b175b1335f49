#include "trees/tree_output.h"

#include "core/screen.h"

void treeWrite(FILE* file, const void* bytes, size_t length) {
  if (length == 0 || std::fwrite(bytes, 1, length, file) == length) return;
  fatalError("fwrite error in efwrite\n");
}

void treeClose(FILE* file) {
  bool failed = std::ferror(file) != 0;
  if (std::fclose(file) == 0 && !failed) return;
  fatalError("Fatal error closing a file");
}
