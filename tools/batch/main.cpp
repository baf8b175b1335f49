// The batch companion: the engine without the screen, for scripts.
#include <cstdio>
#include <cstring>

#include "tools/batch/batch_commands.h"
#include "tools/batch/batch_screen.h"
#include "tools/batch/show.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(batchUsage(), stderr);
    return BATCH_USAGE;
  }
  const char* command = argv[1];
  if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h")) {
    std::fputs(batchUsage(), stdout);
    return BATCH_OK;
  }
  batchInstallScreen();
  int rest = argc - 2;
  char** words = argv + 2;
  if (!std::strcmp(command, "trees")) return batchTrees(rest, words);
  if (!std::strcmp(command, "split")) return batchSplit(rest, words);
  if (!std::strcmp(command, "split-all")) return batchSplitAll(rest, words);
  if (!std::strcmp(command, "show")) return batchShow(rest, words);
  if (!std::strcmp(command, "find")) return batchFind(rest, words);
  std::fprintf(stderr, "stirpex-batch: unknown command %s\n%s", command, batchUsage());
  return BATCH_USAGE;
}
