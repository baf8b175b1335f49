#include "tools/batch/batch_screen.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/low_memory.h"
#include "core/reader.h"

using namespace stirpex::core;

namespace stirpex::batch {

namespace {

// Width of the spinner line on the terminal, while one is shown.
size_t statusWidth = 0;

// What blanks the spinner line, made ready for a signal that ends the run (written with
// write(2) alone); its length 0 while no spinner is shown.
char blankLine[512];
volatile sig_atomic_t blankLength = 0;

void blankStatusLine() {
  if (blankLength == 0) return;
  ssize_t ignored = write(STDERR_FILENO, blankLine, static_cast<size_t>(blankLength));
  (void)ignored;
}

// Writes text as stored, with a line feed after it unless it ends with one; the bell a box
// rings stays out of a log.
void writeMessage(const std::string& text) {
  if (statusWidth) std::fprintf(stderr, "\r%*s\r", static_cast<int>(statusWidth), "");
  std::string line = text;
  std::erase(line, '\a');
  std::fputs(line.c_str(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Spinner on one terminal line with how far the job is, redrawn at most every 50 ms.
class TerminalStatus : public core::StatusBox {
 public:
  explicit TerminalStatus(const char* text) : text_(text) {
    statusWidth = text_.size() + 2 + kProgressWidth;
    int n = std::snprintf(blankLine, sizeof blankLine, "\r%*s\r", static_cast<int>(statusWidth), "");
    blankLength = n > 0 && static_cast<size_t>(n) < sizeof blankLine ? n : 0;
    draw();
  }
  ~TerminalStatus() override {
    blankLength = 0;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(statusWidth), "");
    std::fflush(stderr);
    statusWidth = 0;
  }
  void tick() override {
    checkStop();
    ++frame_;
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(50)) return;
    draw();
  }
  void progress(uint64_t done, uint64_t total) override { progress_ = core::progressText(done, total); }

 private:
  // Columns kept for the progress text.
  static constexpr size_t kProgressWidth = 16;
  void draw() {
    static const char frames[] = "|/-\\";
    std::fprintf(stderr, "\r%s %c %-*.*s", text_.c_str(), frames[frame_ % 4], int(kProgressWidth) - 2,
                 int(kProgressWidth) - 2, progress_.c_str());
    std::fflush(stderr);
    lastDraw_ = std::chrono::steady_clock::now();
  }
  std::string text_;
  std::string progress_;
  unsigned frame_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

struct SilentStatus : core::StatusBox {
  void tick() override { checkStop(); }
};

}  // namespace

void BatchReporter::error(const std::string& text) { writeMessage(text); }

void BatchReporter::notice(const std::string& text) { writeMessage(text); }

void BatchReporter::showWarning(const std::string& text, uint32_t count) {
  std::string line = text;
  bool lineFeed = !line.empty() && line.back() == '\n';
  if (lineFeed) line.pop_back();
  if (count > 1) line += " (" + std::to_string(count) + " times)";
  writeMessage(line);
}

std::unique_ptr<core::StatusBox> BatchReporter::openStatus(const char* text, const char*) {
  if (isatty(STDERR_FILENO)) return std::make_unique<TerminalStatus>(text);
  return std::make_unique<SilentStatus>();
}

BatchReporter& batchReporter() {
  static BatchReporter reporter;
  return reporter;
}

void batchInstallScreen() {
  installMemoryHandler();
  installSignalCleanup();
  setInterruptStopsJobs(true);
  setTerminalRestore(blankStatusLine);
}

}  // namespace stirpex::batch
