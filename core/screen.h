// What the engine needs of the screen. The program fills it in with message
// boxes and a status box on the toolkit; the batch companion with standard
// error. The engine itself never includes the toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/cleanup.h"
#include "core/errors.h"

// The please-wait box of a long job: a fixed message, a spinner and how far the job is.
// A box counts as a running job while it exists (ged_job_begin), and the innermost one
// is what ged_status_tick turns.
class GedStatusBox {
 public:
  GedStatusBox();
  virtual ~GedStatusBox();
  GedStatusBox(const GedStatusBox&) = delete;
  GedStatusBox& operator=(const GedStatusBox&) = delete;
  // Advances the spinner one frame and shows it at once. A screen on which the user can
  // stop the job throws GedJobStopped (core/cleanup.h) from here once they asked to.
  virtual void tick() = 0;
  // How far the job is: done of total units (a share of the file), or with total 0 the
  // records done. Shown beside the spinner where the screen has room.
  virtual void progress(uint64_t done, uint64_t total) {
    (void)done;
    (void)total;
  }

 private:
  GedStatusBox* outer_;  // the box that was innermost before this one
};

// The text of progress beside a spinner: "42%" of a total, or "1234 records" without one.
std::string ged_progress_text(uint64_t done, uint64_t total);
// Ticks the innermost open status box, if any (for steps that are not handed one).
void ged_status_tick();
// Shows progress on the innermost open status box and ticks it, if there is one.
void ged_status_progress(uint64_t done, uint64_t total);

class GedScreen {
 public:
  virtual ~GedScreen() = default;
  // Shows text in an error box; goOn false for the message of an error that ends the
  // program (its boundary ends it afterwards).
  virtual void errorMessage(const char* text, bool goOn) = 0;
  // Shows a notice or warning with an OK button only.
  virtual void notice(const char* text) = 0;
  // Opens a status box with a message and a title; closed when the result is destroyed.
  virtual std::unique_ptr<GedStatusBox> openStatus(const char* text, const char* title) = 0;
  // True when the warnings of an operation (core/operation.h) are shown when it ends, each
  // once with the times it was raised (heldWarning), instead of when first raised.
  virtual bool holdsWarnings() const { return false; }
  // A warning held until the end of its operation, raised count times there.
  virtual void heldWarning(const char* text, uint32_t count) {
    (void)count;
    errorMessage(text, true);
  }
};

// Installs the screen the engine talks to; null restores the plain standard-error one.
void ged_set_screen(GedScreen* screen);
// The installed screen (never null).
GedScreen& ged_screen();
