// The batch companion: the engine without the screen, for scripts.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "index/index_builder.h"
#include "trees/huge_sort.h"

#include "tools/batch/batch_commands.h"
#include "tools/batch/batch_screen.h"
#include "tools/batch/show.h"

namespace {

// Seams for tests and benchmarks, not for users: STIRPEX_INDEX_MEMORY, the bytes of the
// index's in-memory xref map (0: every xref in the index's bucket table, as in a file too
// large for that memory), and STIRPEX_SORT_BLOCK, the bytes of a sort block.
void applySeams() {
  if (const char* bytes = std::getenv("STIRPEX_INDEX_MEMORY"))
    gedhash_set_xref_budget(static_cast<size_t>(std::strtoull(bytes, nullptr, 10)));
  if (const char* bytes = std::getenv("STIRPEX_SORT_BLOCK"))
    stirpex::sortSetBlockLimit(static_cast<uint32_t>(std::strtoul(bytes, nullptr, 10)));
}

}  // namespace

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
  applySeams();
  int rest = argc - 2;
  char** words = argv + 2;
  int status = BATCH_USAGE;
  try {
    if (!std::strcmp(command, "trees")) {
      status = batchTrees(rest, words);
    } else if (!std::strcmp(command, "split")) {
      status = batchSplit(rest, words);
    } else if (!std::strcmp(command, "split-all")) {
      status = batchSplitAll(rest, words);
    } else if (!std::strcmp(command, "show")) {
      status = batchShow(rest, words);
    } else {
      std::fprintf(stderr, "stirpex-batch: unknown command %s\n%s", command, batchUsage());
    }
  } catch (const GedJobStopped&) {
    // Interrupted: the job has unwound and its files are gone.
    ged_end_by_signal(SIGINT);
  }
  // An interrupt that came when the last job had no step left still ends the run as one.
  if (ged_stop_requested()) ged_end_by_signal(SIGINT);
  return status;
}
