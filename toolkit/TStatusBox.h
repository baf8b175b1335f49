// The please-wait box of a long job: a message and a spinner that tick()
// turns and brings to the screen at once, while the job keeps the event loop
// waiting, with how far the job is beside the spinner. The program's reporter
// opens one for a job's status (core/reporter.h); it leaves the screen when
// destroyed.
//
// The job can be stopped: Esc or Ctrl-C typed while it runs asks "Stop?", and
// Yes makes tick() throw GedJobStopped, which unwinds the job to the command
// that started it. Every other key typed meanwhile is dropped, never replayed
// once the job is over.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/reporter.h"
#include "toolkit/TGedWindow.h"

namespace stirpex::toolkit {

class TStatusDialog;

class TStatusBox final : public core::StatusBox {
 public:
  // A box titled title showing message; centred on the desktop unless bounds are given.
  TStatusBox(const std::string& message, const std::string& title, std::optional<GedRect> bounds = {});
  ~TStatusBox() override;
  TStatusBox(const TStatusBox&) = delete;
  TStatusBox& operator=(const TStatusBox&) = delete;

  // Shows the next spinner frame, unless the last one was shown less than kTickInterval ago;
  // asks "Stop?" when the user typed Esc or Ctrl-C, and throws GedJobStopped when they
  // answer Yes.
  void tick() override;
  static constexpr std::chrono::milliseconds kTickInterval{2};
  // Shows how far the job is beside the spinner.
  void progress(uint64_t done, uint64_t total) override;
  // Index of the frame now shown (0 to 7).
  int position() const { return position_; }

 private:
  // Reads what was typed since the last look; true when it asks the job to stop.
  bool stopTyped();

  finalcut::FWidget* previous_;  // the window in front before the box
  std::unique_ptr<TStatusDialog> dialog_;
  int position_{0};
  std::chrono::steady_clock::time_point lastDraw_{};
  std::string progress_;
  std::chrono::steady_clock::time_point lastLook_{};
  std::chrono::steady_clock::time_point lastProgress_{};
};

// True when the bytes read from the terminal hold a stop key: Ctrl-C, or an Esc that
// begins no key sequence (cursor keys, Alt-letters and mouse reports begin with Esc too).
bool stopKeyIn(const char* bytes, size_t length);

// Rectangle of a box with no bounds given: 40 by 10, centred on a desktop of that size.
GedRect statusBoxBounds(int desktopWidth, int desktopHeight);

}  // namespace stirpex::toolkit
