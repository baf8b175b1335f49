#include "toolkit/TStatusBox.h"

#include <array>

#include "toolkit/left_button.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 10;
constexpr int kFrameCount = 8;
constexpr const char* kFrames[kFrameCount] = {"|", "/", "-", "\\", "|", "/", "-", "\\"};

}  // namespace

// The window of the status box: the message and the spinner's frames, one shown at a time.
class TStatusDialog final : public TGedWindow {
 public:
  TStatusDialog(const std::string& message, const std::string& title, GedRect r)
      : TGedWindow{finalcut::FString{title}} {
    const int w = r.bx - r.ax;
    const int h = r.by - r.ay;
    gedPlace(this, r);
    gedPlaceChild(&message_, GedRect{3, 2, w - 2, h - 3});
    for (size_t i = 0; i < frames_.size(); ++i) {
      frames_[i] = std::make_unique<TGedLabel>(kFrames[i], this);
      gedPlaceChild(frames_[i].get(), GedRect{3, 5, w - 2, 6});
      frames_[i]->setAlignment(finalcut::Align::Center);
      frames_[i]->hide();
    }
    message_.setText(finalcut::FString{message});
  }
  // Shows frame to instead of frame from.
  void turn(int from, int to) {
    frames_[static_cast<size_t>(from)]->hide();
    frames_[static_cast<size_t>(to)]->show();
    frames_[static_cast<size_t>(to)]->redraw();
  }
  // FINAL CUT 0.8.0 shows a change made while a callback blocks only through the protected
  // forceTerminalUpdate (updateTerminal and flush do not): draws pending changes now.
  void flushNow() { forceTerminalUpdate(); }

 private:
  TGedLabel message_{this};
  std::array<std::unique_ptr<TGedLabel>, kFrameCount> frames_;
};

GedRect statusBoxBounds(int desktopWidth, int desktopHeight) {
  int x = (desktopWidth - kWidth) / 2;
  int y = (desktopHeight - kHeight) / 2;
  return GedRect{x, y, x + kWidth, y + kHeight};
}

// A new dialog makes itself the active window (FINAL CUT 0.8.0): the window in front is
// taken before the dialog is made.
TStatusBox::TStatusBox(const std::string& message, const std::string& title, std::optional<GedRect> bounds)
    : previous_{finalcut::FWidget::getActiveWindow()},
      dialog_{std::make_unique<TStatusDialog>(
          message, title, bounds ? *bounds : statusBoxBounds(gedDesktopWidth(), gedDesktopHeight()))} {
  gedInsertWindow(dialog_.get());
  dialog_->flushNow();
}

TStatusBox::~TStatusBox() {
  dialog_->hide();
  dialog_.reset();
  gedRestoreActive(previous_);
}

void TStatusBox::tick() {
  // A long job ticks for every record: the box shows the next frame only when a few
  // milliseconds have passed, so that drawing it never slows the job down.
  auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < kTickInterval) return;
  lastDraw_ = now;
  int old = position_;
  position_ = position_ < kFrameCount - 1 ? position_ + 1 : 0;
  dialog_->turn(old, position_);
  dialog_->flushNow();
}
