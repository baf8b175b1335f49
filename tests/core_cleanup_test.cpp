// The ways out of the program: an ending signal or a fatal exit removes the tracked
// temporary files and gives the terminal back, then the process ends by the signal itself
// (no core) or with 255; an interrupt during a job that can stop asks the job to stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/cleanup.h"
#include "core/reporter.h"
#include "support/test_support.h"

using namespace stirpex::core;

namespace fs = std::filesystem;

namespace {

int restorePipe = -1;

// Async-signal-safe, as the program's terminal restore.
void noteRestore() {
  ssize_t ignored = write(restorePipe, "R", 1);
  (void)ignored;
}

// A reporter whose status box looks for a stop request at each tick, as the batch companion's does.
struct StoppableReporter : stirpex::core::Reporter {
  void notice(const std::string&) override {}
  void error(const std::string&) override {}

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override {
    struct Box : stirpex::core::StatusBox {
      void tick() override { checkStop(); }
    };
    return std::make_unique<Box>();
  }
};

// Runs body in a child process (which ends by itself); its wait status and what it wrote
// to the restore pipe.
template <typename Body>
std::pair<int, std::string> inChild(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    restorePipe = fds[1];
    setTerminalRestore(noteRestore);
    body();
    _exit(99);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string written;
  char c;
  while (read(fds[0], &c, 1) == 1) written += c;
  close(fds[0]);
  return {status, written};
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Makes a tracked temporary file named work.XXXXXX in dir.
void makeTracked(const fs::path& dir) {
  std::string path;
  if (createTemp((dir / "work.").string(), "", 0600, &path) < 0) _exit(98);
}

TEST(SignalCleanup, EndingSignalsRemoveTrackedFilesGiveTheTerminalBackAndEndByTheSignal) {
  ScratchDir dir("stirpex-cleanup-");
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    auto [status, restored] = inChild([&] {
      installSignalCleanup();
      makeTracked(dir.path());
      makeTracked(dir.path());
      std::string kept;
      int fd = createTemp((dir.path() / "kept.").string(), "", 0600, &kept);
      if (fd < 0) _exit(98);
      untrackTemp(kept);       // renamed into place by its owner, say
      raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << ": exit status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(WCOREDUMP(status)) << sig;
    EXPECT_EQ(restored, "R") << sig;
    std::set<std::string> left = namesIn(dir.path());
    ASSERT_EQ(left.size(), 1u) << sig;
    EXPECT_EQ(left.begin()->rfind("kept.", 0), 0u) << sig;
    fs::remove(dir.path() / *left.begin());
  }
}

TEST(SignalCleanup, IgnoredSignalStaysIgnored) {
  ScratchDir dir("stirpex-cleanup-");
  auto [status, restored] = inChild([&] {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    installSignalCleanup();
    makeTracked(dir.path());
    raise(SIGHUP);
    _exit(7);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_EQ(namesIn(dir.path()).size(), 1u);
}

// The batch companion: the first interrupt during a job stops the job at its next step; with
// no job running, or at a second interrupt, the program ends.
TEST(SignalCleanup, InterruptDuringAJobStopsTheJob) {
  ScratchDir dir("stirpex-cleanup-");
  auto [status, restored] = inChild([&] {
    installSignalCleanup();
    setInterruptStopsJobs(true);
    makeTracked(dir.path());
    try {
      StoppableReporter reporter;
      stirpex::core::Reporter::Status job(reporter, "job", "Status");
      reporter.tick();
      raise(SIGINT);
      if (!stopRequested()) _exit(1);
      reporter.tick();
      _exit(2);
    } catch (const GedJobStopped&) {
    }
    if (stopRequested() || namesIn(dir.path()).size() != 1) _exit(3);
    raise(SIGINT);  // no job now
    _exit(4);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(restored, "R");
  EXPECT_TRUE(namesIn(dir.path()).empty());

  auto [second, ignored] = inChild([&] {
    installSignalCleanup();
    setInterruptStopsJobs(true);
    StoppableReporter reporter;
    stirpex::core::Reporter::Status job(reporter, "job", "Status");
    raise(SIGINT);
    raise(SIGINT);  // the user insists before the job looked
    _exit(5);
  });
  EXPECT_TRUE(WIFSIGNALED(second) && WTERMSIG(second) == SIGINT) << second;
}

TEST(SignalCleanup, FatalEndRemovesTrackedFilesAndGivesTheTerminalBack) {
  ScratchDir dir("stirpex-cleanup-");
  auto [status, restored] = inChild([&] {
    makeTracked(dir.path());
    stirpex::core::cleanUpForFatalEnd();  // as a boundary does before its exit
    std::_Exit(255);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
  EXPECT_EQ(restored, "R");
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(Progress, ShareOrRecordsBesideTheSpinner) {
  struct Case {
    uint64_t done, total;
    const char* text;
  };
  for (Case c : {Case{0, 0, "0 records"}, Case{1, 0, "1 record"}, Case{12345, 0, "12345 records"},
                 Case{0, 200, "0%"}, Case{199, 200, "99%"}, Case{200, 200, "100%"}, Case{300, 200, "100%"}}) {
    EXPECT_EQ(stirpex::core::progressText(c.done, c.total), c.text) << c.done << " of " << c.total;
  }
}

}  // namespace
