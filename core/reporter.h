// What the engine says while it works, and how the user stops it: one interface
// that every job is handed. The program implements it over the toolkit's message
// and status boxes, the batch companion over standard error, tests to collect
// what was said.
//
// An operation is what the user started (opening and indexing a file, a list of
// trees, a split, splitting every tree, viewing a file): each warning is shown
// once in it, however often it is raised, so that a file with ten thousand
// overlong xrefs gives one box and not ten thousand. A reporter may hold the
// warnings back until the operation ends and show each with the number of times
// it was raised (holdsWarnings). Operations nest: an inner one counts on its own.
//
// A status is the please-wait box of a long job; while one is open the job counts
// as running (an interrupt may stop it), and the innermost one shows the job's
// progress and turns its spinner. A run is one status for many jobs (every tree of
// a split of all): the jobs' statuses open no box of their own, and the records each
// job counts add up to one count on the run's box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stirpex::core {

// The text of progress beside a spinner: "42%" of a total, or "1234 records" without one.
std::string progressText(uint64_t done, uint64_t total);

// A status box as a reporter shows it.
class StatusBox {
 public:
  virtual ~StatusBox() = default;
  // Advances the spinner one frame and shows it at once. A box on which the user can stop
  // the job throws GedJobStopped (core/cleanup.h) from here once they asked to.
  virtual void tick() = 0;
  // How far the job is: done of total units, or with total 0 the records done.
  virtual void progress(uint64_t done, uint64_t total) {
    (void)done;
    (void)total;
  }
};

class Reporter {
 public:
  Reporter() = default;
  virtual ~Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // Shows a notice or warning at once, with an OK button only.
  virtual void notice(const std::string& text) = 0;
  // Shows an error after which the program goes on.
  virtual void error(const std::string& text) = 0;
  // A warning: shown once per running operation (outside one, every time), at once or, where
  // the reporter holds warnings, when the operation ends with its count. (A reporter that
  // records every raise, for tests, takes them all.)
  virtual void warning(const std::string& text);
  // True the first time kind is asked in the running operation (always outside one): for a
  // notice said once per operation, whatever its details.
  bool firstTime(std::string_view kind);

  // Turns the spinner of the innermost status, if one is open (where the user may stop).
  void tick();
  // Shows how far the job is on the innermost status, if one is open, and turns its spinner.
  void progress(uint64_t done, uint64_t total);

  // Each warning of what is reported while it lives once.
  class Operation {
   public:
    explicit Operation(Reporter& reporter);
    // Shows the held warnings (where the reporter holds them) and ends the operation.
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    Reporter& reporter_;
  };

  // The status box of a long job, open while it lives; inside a run, the run's box.
  class Status {
   public:
    // Whether the records a job inside a run counts add to the run's count (None: a job that
    // goes over records already counted).
    enum class Count { Records, None };
    Status(Reporter& reporter, const char* text, const char* title, Count count = Count::Records);
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

   private:
    Reporter& reporter_;
    StatusBox* box_ = nullptr;
    bool joined_ = false;       // a job's status inside a run: the run's box shows it
    bool outerCounts_ = false;  // whether the run counted before this job's status opened
  };

  // The status of a run of jobs, open while it lives: one box, one count of records for all.
  class Run {
   public:
    Run(Reporter& reporter, const char* text, const char* title);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    Reporter& reporter_;
    Status status_;
    bool owns_;  // false for a run inside a run, which is one of its jobs
  };

 protected:
  // A new status box with a message and a title; null for none.
  virtual std::unique_ptr<StatusBox> openStatus(const char* text, const char* title) = 0;
  // True when warnings are shown when their operation ends, each once with its count.
  virtual bool holdsWarnings() const { return false; }
  // Shows a warning raised count times (count 1 when shown as it is first raised).
  virtual void showWarning(const std::string& text, uint32_t count) {
    (void)count;
    error(text);
  }

 private:
  struct Seen {
    std::string text;
    uint32_t count;
  };
  struct Running {
    const Operation* owner;
    std::vector<Seen> seen;  // in the order first raised
    size_t shown = 0;        // seen[0, shown) were shown as held warnings
    std::vector<std::string> kinds;
  };
  void showHeld(Running& operation);

  std::vector<Running> operations_;                // innermost last
  std::vector<std::unique_ptr<StatusBox>> boxes_;  // innermost last; null where none is shown
  struct Tally {
    uint64_t before = 0;  // records of the run's jobs that ended
    uint64_t job = 0;     // the highest count of the running job
    bool counts = true;   // whether the running job's counts add to the run's
  };
  std::unique_ptr<Tally> run_;  // while a run is open
};

}  // namespace stirpex::core
