// The please-wait box of a long job: a message and a spinner that tick()
// turns and brings to the screen at once, while the job keeps the event loop
// waiting. Make it on the stack (or through ged_screen().openStatus) before the
// first slow step; it leaves the screen when destroyed.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/screen.h"
#include "toolkit/TGedWindow.h"

class TStatusDialog;

class TStatusBox final : public GedStatusBox {
 public:
  // A box titled title showing message; centred on the desktop unless bounds are given.
  TStatusBox(const std::string& message, const std::string& title, std::optional<GedRect> bounds = {});
  ~TStatusBox() override;
  TStatusBox(const TStatusBox&) = delete;
  TStatusBox& operator=(const TStatusBox&) = delete;

  // Shows the next spinner frame, unless the last one was shown less than kTickInterval ago.
  void tick() override;
  static constexpr std::chrono::milliseconds kTickInterval{2};
  // Index of the frame now shown (0 to 7).
  int position() const { return position_; }

 private:
  finalcut::FWidget* previous_;  // the window in front before the box
  std::unique_ptr<TStatusDialog> dialog_;
  int position_{0};
  std::chrono::steady_clock::time_point lastDraw_{};
};

// Rectangle of a box with no bounds given: 40 by 10, centred on a desktop of that size.
GedRect statusBoxBounds(int desktopWidth, int desktopHeight);
