#include "toolkit/TStatusBox.h"

#include "toolkit/left_button.h"

using finalcut::FPoint;
using finalcut::FSize;

// The window of the status box; it can push its changes to the terminal at once.
class TStatusDialog : public TGedWindow {
 public:
  using TGedWindow::TGedWindow;
  // Draws pending changes now, without the event loop.
  void flushNow() { forceTerminalUpdate(); }
};

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 10;
constexpr const char* kFrames[8] = {"|", "/", "-", "\\", "|", "/", "-", "\\"};

}  // namespace

GedRect statusBoxBounds(int desktopWidth, int desktopHeight) {
  int x = (desktopWidth - kWidth) / 2;
  int y = (desktopHeight - kHeight) / 2;
  return GedRect{x, y, x + kWidth, y + kHeight};
}

TStatusBox::TStatusBox(const std::string& message, const std::string& title, std::optional<GedRect> bounds) {
  previous_ = finalcut::FWidget::getActiveWindow();
  GedRect r = bounds ? *bounds : statusBoxBounds(gedDesktopWidth(), gedDesktopHeight());
  const int w = r.bx - r.ax;
  const int h = r.by - r.ay;
  dialog_ = new TStatusDialog{finalcut::FString{title}};
  gedPlace(dialog_, r);
  message_ = new TGedLabel{finalcut::FString{message}, dialog_};
  gedPlaceChild(message_, GedRect{3, 2, w - 2, h - 3});
  for (size_t i = 0; i < frames_.size(); ++i) {
    frames_[i] = new TGedLabel{kFrames[i], dialog_};
    gedPlaceChild(frames_[i], GedRect{3, 5, w - 2, 6});
    frames_[i]->setAlignment(finalcut::Align::Center);
    frames_[i]->hide();
  }
  gedInsertWindow(dialog_);
  dialog_->flushNow();
}

TStatusBox::~TStatusBox() {
  dialog_->hide();
  delete dialog_;
  gedRestoreActive(previous_);
}

void TStatusBox::tick() {
  int old = position_;
  position_ = position_ < 7 ? position_ + 1 : 0;
  frames_[static_cast<size_t>(old)]->hide();
  frames_[static_cast<size_t>(position_)]->show();
  frames_[static_cast<size_t>(position_)]->redraw();
  dialog_->flushNow();
}
