/*
 * Shows help in two modal windows: the text of one topic, and a list of the topics from which one
 * can be read. The contents window opens the topic window on top of itself through runHelpWindow
 * and takes the focus back when that closes. Both windows live on the stack of the function that
 * runs them, so they are gone when execModal returns.
 */
#include "app/help_window.h"

#include <memory>
#include <string>
#include <vector>

#include "toolkit/TGedWindow.h"
#include "toolkit/commands.h"
#include "toolkit/left_button.h"

using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

constexpr int kWidth = 78;
constexpr int kHeight = 20;

// The help text; Esc and Enter close the window, F1 does nothing more.
class THelpText final : public TLeftButtonOnly<finalcut::FTextView> {
 public:
  using TLeftButtonOnly<finalcut::FTextView>::TLeftButtonOnly;

 protected:
  // F1 is accepted without doing anything, so it goes no further and cannot open help over help.
  // Other keys go to the text view for scrolling.
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    const finalcut::FKey key = ev->key();
    if (key == finalcut::FKey::Escape || key == finalcut::FKey::Escape_mintty || key == finalcut::FKey::Enter ||
        key == finalcut::FKey::Return || key == finalcut::FKey::F1) {
      ev->accept();
      if (key != finalcut::FKey::F1)
        if (auto* w = dynamic_cast<TGedWindow*>(getParentWidget())) w->endModal(cmCancel);
      return;
    }
    finalcut::FTextView::onKeyPress(ev);
  }
};

class THelpWindow final : public TGedWindow {
 public:
  explicit THelpWindow(const HelpTopic& topic) : TGedWindow{"Help"} {
    helpCtx = hcHelpWindow;
    // Centred on the desktop: 80 columns give (80 - 78) / 2 = 1.
    int x = (desktopColumns() - kWidth) / 2;
    int y = (desktopRows() - kHeight - 1) / 2;
    placeWindow(this, GedRect{x, y, x + kWidth, y + kHeight});
    setResizeable();
    text_ = std::make_unique<THelpText>(this);
    // Over the whole window below the title bar, so the text's frame is the window's own.
    text_->ignorePadding();
    placeText();
    std::string shown = topic.title.empty() ? topic.text : topic.title + "\n\n" + topic.text;
    text_->setText(finalcut::FString{shown});
  }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == finalcut::FKey::Enter || ev->key() == finalcut::FKey::Return) {
      ev->accept();
      endModal(cmCancelHelp);
      return;
    }
    TGedWindow::onKeyPress(ev);
  }
  void adjustSize() override {
    TGedWindow::adjustSize();
    // Placing the window in the constructor can bring a size change before the text view exists.
    if (text_) placeText();
  }

 private:
  // Positions count from 1, so the view starts on row 2, under the title bar, and is one row
  // shorter than the window.
  void placeText() { text_->setGeometry(finalcut::FPoint{1, 2}, finalcut::FSize{getWidth(), getHeight() - 1}); }

  static constexpr int cmCancelHelp = 11;
  std::unique_ptr<THelpText> text_;
};

// The list of every topic of the help file: Enter or a double click reads the one chosen.
class THelpContents final : public TGedWindow {
 public:
  // The file is kept by reference and must outlive the window.
  explicit THelpContents(const HelpFile& file) : TGedWindow{"Help Contents"}, file_{file} {
    helpCtx = hcHelpWindow;
    int x = (desktopColumns() - kWidth) / 2;
    int y = (desktopRows() - kHeight - 1) / 2;
    placeWindow(this, GedRect{x, y, x + kWidth, y + kHeight});
    list_ = std::make_unique<TLeftButtonOnly<finalcut::FListBox>>(this);
    list_->ignorePadding();
    list_->setGeometry(finalcut::FPoint{1, 2}, finalcut::FSize{getWidth(), getHeight() - 1});
    for (const auto& [ctx, topic] : file_.topics) {
      // Filled in step with the list, so that the row at position n belongs to contexts_[n - 1]. A
      // topic without a title is listed by its number, as "Topic 12".
      contexts_.push_back(ctx);
      list_->insert(finalcut::FString{topic.title.empty() ? "Topic " + std::to_string(ctx) : topic.title});
    }
    list_->addCallback("clicked", [this] { readChosen(); });
  }

 private:
  void readChosen() {
    // The list counts its items from 1, and 0 means that none is current, as in an empty list.
    const size_t at = list_->currentItem();
    if (at == 0 || at > contexts_.size()) return;
    runHelpWindow(file_, contexts_[at - 1]);
    focusOn(list_.get());
  }

  const HelpFile& file_;
  std::vector<int> contexts_;  // of the list's rows
  std::unique_ptr<TLeftButtonOnly<finalcut::FListBox>> list_;
};

}  // namespace

void runHelpWindow(const HelpFile& file, int ctx) {
  THelpWindow window{helpTopic(file, ctx)};
  window.execModal();
}

void runHelpContents(const HelpFile& file) {
  THelpContents window{file};
  window.execModal();
}

}  // namespace stirpex::app
