#include "tools/batch/batch_screen.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/reader.h"

namespace {

// Width of the spinner line on the terminal, while one is shown.
size_t statusWidth = 0;

// Writes text as stored, with a line feed after it unless it ends with one.
void writeMessage(const char* text) {
  if (statusWidth) std::fprintf(stderr, "\r%*s\r", static_cast<int>(statusWidth), "");
  std::fputs(text, stderr);
  size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Spinner on one terminal line, redrawn at most every 50 ms.
class TerminalStatus : public GedStatusBox {
 public:
  explicit TerminalStatus(const char* text) : text_(text) {
    statusWidth = text_.size() + 2;
    draw();
  }
  ~TerminalStatus() override {
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(statusWidth), "");
    std::fflush(stderr);
    statusWidth = 0;
  }
  void tick() override {
    ++frame_;
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(50)) return;
    draw();
  }

 private:
  void draw() {
    static const char frames[] = "|/-\\";
    std::fprintf(stderr, "\r%s %c", text_.c_str(), frames[frame_ % 4]);
    std::fflush(stderr);
    lastDraw_ = std::chrono::steady_clock::now();
  }
  std::string text_;
  unsigned frame_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

struct SilentStatus : GedStatusBox {
  void tick() override {}
};

BatchScreen batchScreen;

}  // namespace

void BatchScreen::errorMessage(const char* text, bool goOn) {
  writeMessage(text);
  if (!goOn) ged_fatal_exit();
}

void BatchScreen::notice(const char* text) { writeMessage(text); }

void BatchScreen::heldWarning(const char* text, uint32_t count) {
  std::string line = text;
  bool lineFeed = !line.empty() && line.back() == '\n';
  if (lineFeed) line.pop_back();
  if (count > 1) line += " (" + std::to_string(count) + " times)";
  writeMessage(line.c_str());
}

std::unique_ptr<GedStatusBox> BatchScreen::openStatus(const char* text, const char*) {
  if (isatty(STDERR_FILENO)) return std::make_unique<TerminalStatus>(text);
  return std::make_unique<SilentStatus>();
}

void batchInstallScreen() {
  ged_mode = 0;
  ged_set_screen(&batchScreen);
  ged_set_error_handler(ged_screen_error_handler);
}
