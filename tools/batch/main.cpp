// The batch companion: the engine without the screen, for scripts.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "core/errors.h"

#include "tools/batch/batch_commands.h"
#include "tools/batch/batch_screen.h"
#include "tools/batch/show.h"
#include "tools/batch/summary.h"

using namespace stirpex::core;
using namespace stirpex::batch;

namespace stirpex::batch {

namespace {

// The status, unless what went to standard output could not all be written (a full disk,
// a file too large): then that is said and the run has failed, never reported as success.
int checkedOutput(int status) {
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "stirpex-batch: writing the standard output: %s\n",
               !flushed && errno ? std::strerror(errno) : "a write failed");
  return BATCH_FATAL;
}

// Says what ended the job, on standard error; the status of a job that did nothing, or after
// a fatal error the clean-up and its status.
int failed(const stirpex::core::Error& error) {
  stirpex::core::showError(batchReporter(), error);
  if (error.kind() == stirpex::core::Error::Kind::Unsound) return BATCH_FATAL;
  if (!error.fatal()) return BATCH_NOTHING_DONE;
  stirpex::core::cleanUpForFatalEnd();
  return BATCH_FATAL;
}

}  // namespace

}  // namespace stirpex::batch

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(batchUsage(), stderr);
    return BATCH_USAGE;
  }
  const char* command = argv[1];
  if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h")) {
    std::fputs(batchUsage(), stdout);
    return checkedOutput(BATCH_OK);
  }
  batchInstallScreen();
  sweepLeftTemps(".");  // what a killed run left here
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
    } else if (!std::strcmp(command, "find")) {
      status = batchFind(rest, words);
    } else if (!std::strcmp(command, "summary")) {
      status = batchSummary(rest, words);
    } else {
      std::fprintf(stderr, "stirpex-batch: unknown command %s\n%s", command, batchUsage());
    }
  } catch (const GedJobStopped&) {
    // Interrupted: the job has unwound and its files are gone.
    endBySignal(SIGINT);
  } catch (const stirpex::core::Error& error) {
    status = failed(error);
    if (error.fatal()) return status;
  }
  // An interrupt that came when the last job had no step left still ends the run as one.
  if (stopRequested()) endBySignal(SIGINT);
  return checkedOutput(status);
}
