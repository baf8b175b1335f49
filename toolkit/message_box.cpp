#include "toolkit/message_box.h"

#include <final/final.h>

#include "toolkit/TGedDesktop.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/commands.h"
#include "toolkit/left_button.h"

namespace stirpex::toolkit {

namespace {

const char* titleFor(unsigned flags) {
  switch (flags & 0x3) {
    case mfError: return "Error";
    case mfInformation: return "Information";
    case mfConfirmation: return "Confirm";
    default: return "Warning";
  }
}

// Breaks text into lines of at most width characters at blanks (as the classic box does).
std::string wrapped(const std::string& text, size_t width) {
  std::string out;
  size_t lineStart = 0;
  size_t lastBlank = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out += c;
    if (c == '\n') {
      lineStart = out.size();
      lastBlank = std::string::npos;
      continue;
    }
    if (c == ' ') lastBlank = out.size() - 1;
    if (out.size() - lineStart > width && lastBlank != std::string::npos) {
      out[lastBlank] = '\n';
      lineStart = lastBlank + 1;
      lastBlank = std::string::npos;
    }
  }
  return out;
}

constexpr size_t kBoxTextWidth = 60;

// The toolkit's message box, giving the front back to the window it was opened from when it goes.
class TMessageBox final : public TLeftButtonOnly<finalcut::FMessageBox> {
 public:
  TMessageBox(const char* title, const std::string& text, ButtonType first, ButtonType second,
              finalcut::FWidget* previous)
      : TLeftButtonOnly<finalcut::FMessageBox>{finalcut::FString{title}, finalcut::FString{text}, first, second,
                                               ButtonType::Reject, desktop()},
        previous_{previous} {}
  // FINAL CUT 0.8.0: the dialog's destructor activates the window that went inactive last,
  // or else some other one than the active window.
  ~TMessageBox() override { setPreviousWindow(windowAfter(this, previous_)); }

 protected:
  // FINAL CUT 0.8.0 hands a batch of keys read together to the button that had the focus when
  // the batch arrived: the keys after the one that moved the focus go to the new focus.
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == finalcut::FKey::F1) {
      ev->accept();
      if (desktop()) desktop()->dispatch(cmHelp);
      return;
    }
    finalcut::FMessageBox::onKeyPress(ev);
  }
  void onChildFocusIn(finalcut::FFocusEvent* ev) override {
    finalcut::FMessageBox::onChildFocusIn(ev);
    finalcut::FApplication::setKeyboardWidget(finalcut::FWidget::getFocusWidget());
  }

 private:
  finalcut::FWidget* previous_;
};

}  // namespace

int messageBox(const std::string& text, unsigned flags) {
  using Button = finalcut::FMessageBox::ButtonType;
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  shown = wrapped(shown, kBoxTextWidth);
  finalcut::FWidget* previous = finalcut::FWidget::getActiveWindow();
  const bool yesNo = (flags & mfYesButton) != 0;
  Button first = yesNo ? Button::Yes : Button::Ok;
  Button second = yesNo ? ((flags & mfNoButton) ? Button::No : Button::Reject)
                        : ((flags & mfCancelButton) ? Button::Cancel : Button::Reject);
  // F1 in the box shows the topic of the control it was opened from.
  TGedDesktop::BoxContext help{desktop()};
  Button reply;
  {
    TMessageBox box{titleFor(flags), shown, first, second, previous};
    if ((flags & 0x3) == mfError) {
      const auto& wc = finalcut::FWidget::getColorTheme();
      box.setForegroundColor(wc->error_box_fg);
      box.setBackgroundColor(wc->error_box_bg);
    }
    if ((flags & mfNoDefault) && second == Button::No) box.focusLastChild();
    reply = box.exec();
  }
  // FINAL CUT 0.8.0: closing a modal dialog may activate another window than the one on top.
  restoreActive(previous);
  if (yesNo) return reply == Button::Yes ? cmYes : cmNo;
  return reply == Button::Ok ? cmOK : cmCancel;
}

bool confirmBox(const std::string& text) {
  return messageBox(text, mfConfirmation | mfYesButton | mfNoButton | mfNoDefault) == cmYes;
}

}  // namespace stirpex::toolkit
