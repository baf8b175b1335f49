#include "core/cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/file_names.h"
#include "core/process_state.h"

namespace stirpex::core {

namespace {

using process::interruptStops;
using process::jobsRunning;
using process::signalsInstalled;
using process::stopPending;
using process::terminalRestore;
using process::tempFolderFiles;
auto& slots = process::tempSlots;
auto& folder = process::tempFolder;

// Room for the tracked prefix and a number.
constexpr size_t kFolderPathMax = GED_TEMP_PATH_MAX + 24;

// Unlinks the tracked folder's numbered files and the folder, and forgets it; async-signal-safe.
void removeTrackedFolder() {
  if (!folder[0]) return;
  char path[kFolderPathMax];
  size_t length = std::strlen(folder);
  std::memcpy(path, folder, length + 1);
  for (long number = 0; number < tempFolderFiles; ++number) {
    char digits[24];
    int n = 0;
    for (long rest = number; n == 0 || rest > 0; rest /= 10) digits[n++] = static_cast<char>('0' + rest % 10);
    for (int i = 0; i < n; ++i) path[length + i] = digits[n - 1 - i];
    path[length + n] = '\0';
    unlink(path);
  }
  path[length] = '\0';
  for (size_t at = length; at-- > 0;) {
    if (path[at] != '/') continue;
    path[at] = '\0';  // the folder the prefix names files in
    rmdir(path);
    break;
  }
  folder[0] = '\0';
  tempFolderFiles = 0;
}

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

// Unlinks every tracked file and empties the table; async-signal-safe.
void unlinkTracked() {
  for (auto& slot : slots) {
    if (!slot[0]) continue;
    unlink(slot);
    slot[0] = '\0';
  }
  removeTrackedFolder();  // after the table: a file being made in it is gone then
}

void onEndingSignal(int sig) {
  if (sig == SIGINT && interruptStops && jobsRunning > 0 && !stopPending) {
    stopPending = 1;  // the job sees it at its next tick; a second interrupt ends the program
    return;
  }
  endBySignal(sig);
}

// The extended attribute that marks a temporary file with its run and its name.
constexpr char kOwnerAttribute[] = "user.stirpex.owner";

// The first line of a file, or "".
std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The start time of process pid since boot (clock ticks), or "" when there is no such process.
std::string startTime(const std::string& pid) {
  std::string stat = firstLine("/proc/" + pid + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields after the name from the state (3rd) on: the start time is the 22nd.
  for (int at = 3; at <= 22 && fields >> field; ++at) {
  }
  return field;
}

// What names a run for as long as the machine runs: the boot, the process, its start.
std::string runTag(const std::string& pid) {
  std::string start = startTime(pid);
  if (start.empty()) return "";
  return firstLine("/proc/sys/kernel/random/boot_id") + " " + pid + " " + start;
}

// Marks the temporary file fd, named path, as this run's.
void markOwned(int fd, const std::string& path) {
  std::string tag = runTag(std::to_string(::getpid()));
  if (tag.empty()) return;
  std::string value = tag + " " + path.substr(path.rfind('/') + 1);
  ::fsetxattr(fd, kOwnerAttribute, value.data(), value.size(), 0);  // where none can be set, none is swept
}

// True when the mark names a file called name whose run is over.
bool leftByEndedRun(const std::string& mark, const std::string& name) {
  std::istringstream in(mark);
  std::string boot, pid, start, made;
  if (!(in >> boot >> pid >> start >> made) || made != name) return false;
  return runTag(pid) != boot + " " + pid + " " + start;
}

// Removes a tracked folder that a run left: the files in it (all the run's own), then itself.
void removeFolderOfFiles(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return;
  std::vector<std::string> files;
  while (dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      files.push_back(path + "/" + entry->d_name);
  ::closedir(dir);
  for (const std::string& file : files) ::unlink(file.c_str());
  ::rmdir(path.c_str());
}

}  // namespace

void sweepLeftTemps(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> gone;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    char mark[512];
    ssize_t n = ::lgetxattr(path.c_str(), kOwnerAttribute, mark, sizeof mark);
    if (n > 0 && leftByEndedRun(std::string(mark, static_cast<size_t>(n)), entry->d_name)) gone.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : gone)
    if (::unlink(path.c_str()) != 0 && errno == EISDIR) removeFolderOfFiles(path);
}

GedSignalsBlocked::GedSignalsBlocked(bool all) {
  sigset_t set;
  sigemptyset(&set);
  if (all)
    sigfillset(&set);
  else
    for (int s : kEndingSignals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

GedSignalsBlocked::~GedSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool trackTemp(const std::string& path) {
  if (path.empty() || path.size() >= GED_TEMP_PATH_MAX || path.find('\0') != std::string::npos) return false;
  if (!signalsInstalled) installSignalCleanup();
  GedSignalsBlocked blocked;
  for (auto& slot : slots) {
    if (slot[0]) continue;
    std::memcpy(slot, path.c_str(), path.size() + 1);
    return true;
  }
  return false;
}

int createTemp(const std::string& prefix, const std::string& suffix, mode_t mode,
                    std::string* path) {
  if (!signalsInstalled) installSignalCleanup();
  GedSignalsBlocked blocked;
  int fd = createUnique(prefix, suffix, mode, path);
  if (fd < 0) return -1;
  markOwned(fd, *path);
  if (!trackTemp(*path)) {
    ::close(fd);
    ::unlink(path->c_str());
    path->clear();
    errno = EMFILE;
    return -1;
  }
  return fd;
}

void untrackTemp(const std::string& path) {
  GedSignalsBlocked blocked;
  for (auto& slot : slots) {
    if (slot[0] && path == slot) {
      slot[0] = '\0';
      return;
    }
  }
}

bool trackTempFolder(const std::string& path) {
  if (!signalsInstalled) installSignalCleanup();
  if (path.empty() || path.size() >= GED_TEMP_PATH_MAX) return false;
  GedSignalsBlocked blocked;
  if (folder[0]) return false;
  std::memcpy(folder, path.c_str(), path.size() + 1);
  tempFolderFiles = 0;
  // Marked as the run's, so that the next run removes it if this one is killed outright.
  std::string own = path.substr(0, path.rfind('/'));
  int fd = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    markOwned(fd, own);
    ::close(fd);
  }
  return true;
}

void setTempFolderFiles(long count) {
  GedSignalsBlocked blocked;
  tempFolderFiles = static_cast<sig_atomic_t>(count);
}

void untrackTempFolder() {
  GedSignalsBlocked blocked;
  folder[0] = '\0';
  tempFolderFiles = 0;
}

void removeAllTemps() {
  GedSignalsBlocked blocked;
  unlinkTracked();
}

void installSignalCleanup() {
  signalsInstalled = true;
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;  // e.g. nohup
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;  // a stop request must not fail the read it interrupts
    sigaction(sig, &action, nullptr);
  }
}

void setTerminalRestore(void (*restore)()) { terminalRestore = restore; }

void setInterruptStopsJobs(bool on) { interruptStops = on ? 1 : 0; }

void beginJob() { jobsRunning = jobsRunning + 1; }

void endJob() { jobsRunning = jobsRunning - 1; }

bool stopRequested() { return stopPending != 0; }

void checkStop() {
  if (!stopPending) return;
  stopPending = 0;
  throw GedJobStopped{};
}

void endBySignal(int sig) {
  unlinkTracked();
  if (terminalRestore) terminalRestore();
  struct rlimit noCore {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, nullptr);
  raise(sig);  // pending while the handler blocks it, delivered when unblocked
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + sig);  // a signal whose default action does not end the process
}

void cleanUpForFatalEnd() {
  if (terminalRestore) terminalRestore();
  std::fflush(nullptr);
  removeAllTemps();
}

}  // namespace stirpex::core
