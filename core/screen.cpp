/*
 * Sends the engine's messages and progress to one installed screen, or to a plain standard-error
 * one when none is set. Open status boxes form a stack linked through outer_, with innermostBox on
 * top, so a step deep in a job can turn the spinner without being handed a box. Fatal errors from
 * errorMessage and the numbered-error handler both end in fatalError.
 */
#include "core/screen.h"

#include <cstdio>

#include "core/cleanup.h"
#include "core/operation.h"

namespace {

// Default screen: messages to standard error, no spinner.
class StderrScreen : public GedScreen {
 public:
  void errorMessage(const char* text, bool goOn) override {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    if (!goOn) ged_fatal_exit();
  }
  void notice(const char* text) override {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
  }
  std::unique_ptr<GedStatusBox> openStatus(const char*, const char*) override {
    struct Silent : GedStatusBox {
      void tick() override {}
    };
    return std::make_unique<Silent>();
  }
};

StderrScreen stderrScreen;
GedScreen* installedScreen = nullptr;
GedStatusBox* innermostBox = nullptr;

}  // namespace

GedStatusBox::GedStatusBox() : outer_{innermostBox} {
  innermostBox = this;
  ged_job_begin();
}

GedStatusBox::~GedStatusBox() {
  ged_job_end();
  if (innermostBox == this) {
    innermostBox = outer_;
    return;
  }
  // Boxes may close out of order, so the box opened just inside this one takes over its outer_.
  // With A, B and C opened in turn, closing B links C to A.
  for (GedStatusBox* box = innermostBox; box; box = box->outer_) {
    if (box->outer_ == this) {
      box->outer_ = outer_;
      return;
    }
  }
}

std::string ged_progress_text(uint64_t done, uint64_t total) {
  if (total == 0) return std::to_string(done) + (done == 1 ? " record" : " records");
  // The division rounds down, so 2 of 3 gives 66%, and a count past the total stays at 100%.
  uint64_t percent = done >= total ? 100 : done * 100 / total;
  return std::to_string(percent) + "%";
}

void ged_status_tick() {
  if (innermostBox) innermostBox->tick();
}

void ged_status_progress(uint64_t done, uint64_t total) {
  if (!innermostBox) return;
  innermostBox->progress(done, total);
  innermostBox->tick();
}

void ged_set_screen(GedScreen* screen) { installedScreen = screen; }

GedScreen& ged_screen() { return installedScreen ? *installedScreen : stderrScreen; }

void fatalError(const char* text) {
  ged_operations_show_held();
  ged_screen().errorMessage(text, false);
  // Needed when the screen returns: callers rely on the noreturn promise and have no path for a
  // fatal error after it.
  ged_fatal_exit();
}

void errorMessage(const char* text, bool goOn) {
  if (!goOn) fatalError(text);
  ged_screen().errorMessage(text, true);
}

int16_t ged_screen_show_error(const GedErrorAction& action) {
  if (action.fatal) fatalError(action.text.c_str());
  if (!action.text.empty()) ged_warn_once(action.text.c_str());
  return action.result;
}

int16_t ged_screen_error_handler(int16_t code, GedNode*) { return ged_screen_show_error(ged_error_action(code)); }
