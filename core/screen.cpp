#include "core/screen.h"

#include <cstdio>

#include "core/cleanup.h"
#include "core/operation.h"

namespace {

// Default screen: messages to standard error, no spinner.
class StderrScreen : public GedScreen {
 public:
  void errorMessage(const char* text, bool) override {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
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
  for (GedStatusBox* box = innermostBox; box; box = box->outer_) {
    if (box->outer_ == this) {
      box->outer_ = outer_;
      return;
    }
  }
}

std::string ged_progress_text(uint64_t done, uint64_t total) {
  if (total == 0) return std::to_string(done) + (done == 1 ? " record" : " records");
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
