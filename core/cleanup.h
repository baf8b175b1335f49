// Process-wide record of the program's temporary files, so that every way out
// of the program leaves none of them behind: a fatal error (cleanUpForFatalEnd at
// its boundary), and the signals that end it (hang-up, interrupt, quit,
// termination, a closed pipe).
//
// The signal handler does only what is safe in a handler: it unlinks the
// names of a fixed table (changed with those signals blocked), gives the
// terminal back through a restore function that uses write(2) and
// tcsetattr(3) alone, and ends the process by the signal's default action, so
// that its exit status is 128 + the signal's number. While a job that can stop
// runs and interrupts are set to stop jobs, SIGINT asks the job to stop instead
// (stopRequested) and the job unwinds by itself.
#pragma once

#include <signal.h>

#include <sys/types.h>

#include <string>

#include "core/process_state.h"  // the table's sizes, GED_TEMP_SLOTS and GED_TEMP_PATH_MAX

namespace stirpex::core {

// Remembers a temporary file (an absolute path) to be removed at a fatal end or by an ending
// signal; false when the table is full or the path too long (the file is then not removed
// by them, only by its owner).
bool trackTemp(const std::string& path);
// Creates a file as createUnique (core/file_names.h) does, from an absolute prefix, and
// tracks it, with the ending signals blocked in between; its descriptor, or -1 (errno set).
int createTemp(const std::string& prefix, const std::string& suffix, mode_t mode,
                    std::string* path);
// Removes the temporary files in folder that a run left which has ended without removing
// them (killed): each is marked, when made, with its name and its run (the boot, process id
// and start time), and is removed only under the name it was made with, once that run is
// provably over. A file of a run still going, or of none, is never touched.
void sweepLeftTemps(const std::string& folder);
// Forgets a temporary file (after it was removed or renamed by its owner).
void untrackTemp(const std::string& path);
// Tracks a folder of files named prefix (an absolute path) followed by a number, 0 to
// count - 1, that are removed with the folder (prefix up to its last slash) at a fatal end or
// by an ending signal; one such folder at a time. False when one is tracked already or the
// path is too long. The folder is marked as a temporary file is: a killed run's goes with the
// sweep of the next run (sweepLeftTemps).
bool trackTempFolder(const std::string& prefix);
// Sets how many numbers of the tracked folder may name a file (set it before the file is made).
void setTempFolderFiles(long count);
// Forgets the tracked folder (after its owner emptied and removed it).
void untrackTempFolder();
// Removes every tracked temporary file.
void removeAllTemps();

// Blocks signals on the calling thread for its lifetime: the ending signals (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE), or with all every signal (a thread started meanwhile keeps them
// blocked, so that signals stay with the thread that started it).
class GedSignalsBlocked {
 public:
  explicit GedSignalsBlocked(bool all = false);
  ~GedSignalsBlocked();
  GedSignalsBlocked(const GedSignalsBlocked&) = delete;
  GedSignalsBlocked& operator=(const GedSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Installs the handler of the ending signals, keeping a signal that is ignored (nohup) so;
// call it after anything else that installs handlers for them (the toolkit does).
void installSignalCleanup();
// Gives the terminal back in cleanUpForFatalEnd and in the signal handler; must be
// async-signal-safe. Null for none.
void setTerminalRestore(void (*restore)());
// Sets whether SIGINT stops the running job (batch companion) rather than ending the program.
void setInterruptStopsJobs(bool on);
// A job that can stop begins or ends (status boxes count themselves).
void beginJob();
void endJob();
// Thrown out of a long job that the user stopped; the job unwinds, its temporary files go,
// earlier outputs stay as they were. Caught where the job was started.
struct GedJobStopped {};

// True while a stop asked for by an interrupt is pending: a job that ended before it looked
// leaves it for the next job, or for its caller to honour.
bool stopRequested();
// Throws GedJobStopped when a stop was requested, taking the request.
void checkStop();
// Ends the program as the signal sig would have, after the cleanup of the signal handler.
[[noreturn]] void endBySignal(int sig);

// The clean-up of a boundary before it ends the program after a fatal error: gives the
// terminal back, flushes open output streams, removes the tracked temporary files.
void cleanUpForFatalEnd();

}  // namespace stirpex::core
