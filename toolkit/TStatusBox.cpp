#include "toolkit/TStatusBox.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "core/cleanup.h"
#include "toolkit/commands.h"
#include "toolkit/left_button.h"
#include "toolkit/message_box.h"

using namespace stirpex::core;

namespace stirpex::toolkit {

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 10;
constexpr int kFrameCount = 8;
constexpr const char* kFrames[kFrameCount] = {"|", "/", "-", "\\", "|", "/", "-", "\\"};
constexpr char kStopQuestion[] = "Stop?";
// How often the terminal is looked at for a stop key, and the progress text redrawn.
constexpr auto kLookEvery = std::chrono::milliseconds(20);
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
constexpr char kEsc = 0x1b;
constexpr char kCtrlC = 0x03;

// Drops what was typed and not yet read, here and in the toolkit's key buffer.
void dropTypedKeys() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  finalcut::FKeyboard::getInstance().clearKeyBuffer();
}

}  // namespace

// The window of the status box: the message and the spinner's frames, one shown at a time.
class TStatusDialog final : public TGedWindow {
 public:
  TStatusDialog(const std::string& message, const std::string& title, GedRect r)
      : TGedWindow{finalcut::FString{title}} {
    const int w = r.bx - r.ax;
    const int h = r.by - r.ay;
    placeWindow(this, r);
    placeChild(&message_, GedRect{3, 2, w - 2, h - 3});
    // The spinner is centred in row 5 between columns 3 and w - 2; each frame takes its one
    // cell there, so that the progress text beside it shows.
    const int spinner = 3 + (w - 5 - 1) / 2;
    for (size_t i = 0; i < frames_.size(); ++i) {
      frames_[i] = std::make_unique<TGedLabel>(kFrames[i], this);
      placeChild(frames_[i].get(), GedRect{spinner, 5, spinner + 1, 6});
      frames_[i]->hide();
    }
    message_.setText(finalcut::FString{message});
    placeChild(&progress_, GedRect{spinner + 2, 5, w - 2, 6});
  }
  // Shows text beside the spinner.
  void showProgress(const std::string& text) {
    progress_.setText(finalcut::FString{text});
    progress_.redraw();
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
  TGedLabel progress_{this};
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
          message, title, bounds ? *bounds : statusBoxBounds(desktopColumns(), desktopRows()))} {
  insertWindow(dialog_.get());
  dialog_->flushNow();
}

TStatusBox::~TStatusBox() {
  dialog_->hide();
  dialog_.reset();
  restoreActive(previous_);
  dropTypedKeys();  // keys typed during the job are not replayed after it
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
  if (!stopTyped()) return;
  if (messageBox(kStopQuestion, mfConfirmation | mfYesButton | mfNoButton) == cmYes) throw GedJobStopped{};
  dialog_->flushNow();
}

void TStatusBox::progress(uint64_t done, uint64_t total) {
  // A share redraws whenever it changes (at most a hundred times), a count every so often:
  // a count's text is not even made between two showings.
  auto now = std::chrono::steady_clock::now();
  if (total == 0 && now - lastProgress_ < kProgressEvery) return;
  std::string text = core::progressText(done, total);
  if (text == progress_) return;
  lastProgress_ = now;
  progress_ = text;
  dialog_->showProgress(text);
}

bool TStatusBox::stopTyped() {
  auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ < kLookEvery) return false;
  lastLook_ = now;
  bool stop = false;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  char bytes[256];
  while (::poll(&input, 1, 0) > 0 && (input.revents & POLLIN)) {
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) break;
    stop = stop || stopKeyIn(bytes, static_cast<size_t>(n));
  }
  return stop;
}

bool stopKeyIn(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == kCtrlC) return true;
    if (bytes[i] != kEsc) continue;
    // Esc at the end of what was read, or before another Esc, is the key itself.
    if (i + 1 == length || bytes[i + 1] == kEsc) return true;
    ++i;  // the next byte belongs to a sequence or an Alt-key
  }
  return false;
}

}  // namespace stirpex::toolkit
