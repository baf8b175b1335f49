#include "toolkit/dialog_controls.h"

#include <algorithm>
#include <map>

#include "toolkit/commands.h"

namespace stirpex::toolkit {

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

std::map<int, std::vector<std::string>>& histories() {
  static std::map<int, std::vector<std::string>> lists;
  return lists;
}

// The drop-down list of a history, inside the dialog below its line: Enter or a
// click takes the entry, Esc or leaving it keeps the line as it was.
// FINAL CUT 0.8.0: the drop-down of the editable combo box gets no events inside
// a modal dialog, so the history is a list box of the dialog's own.
class THistoryDrop final : public TLeftButtonOnly<finalcut::FListBox> {
 public:
  THistoryDrop(TGedWindow* window, finalcut::FLineEdit* line) : TLeftButtonOnly<finalcut::FListBox>{window}, line_{line} {
    addCallback("clicked", [this] { take(); });
  }
  finalcut::FLineEdit* line() const { return line_; }
  // Puts the chosen entry into the line and closes the list.
  void take() {
    if (getCount() > 0) {
      line_->setText(getItem(currentItem()).getText());
      line_->redraw();
    }
    closeList();
  }
  // Hides the list and gives the focus back to the line.
  void closeList() {
    if (isHidden()) return;
    hide();
    focusOn(line_);
    if (auto* w = getParentWidget()) w->redraw();
  }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    const FKey k = ev->key();
    if (k == FKey::Enter || k == FKey::Return) {
      ev->accept();
      take();
    } else if (k == FKey::Escape || k == FKey::Escape_mintty || k == FKey::Tab || k == FKey::Back_tab) {
      ev->accept();
      closeList();
    } else {
      finalcut::FListBox::onKeyPress(ev);
    }
  }
  void onFocusIn(finalcut::FFocusEvent* ev) override {
    // The dialog gave the focus back to this list, hidden since it lost it: the line takes it.
    if (isHidden()) {
      focusOn(line_);
      return;
    }
    finalcut::FListBox::onFocusIn(ev);
  }
  void onFocusOut(finalcut::FFocusEvent* ev) override {
    finalcut::FListBox::onFocusOut(ev);
    if (!isHidden()) hide();
  }

 private:
  finalcut::FLineEdit* line_;
};

// A radio button whose arrow keys move the cluster's choice (FINAL CUT 0.8.0
// takes unanswered arrows for moving the focus).
class TRadioItem final : public TLeftButtonOnly<finalcut::FRadioButton> {
 public:
  TRadioItem(const finalcut::FString& text, TGedWindow* window, TRadioCluster* cluster)
      : TLeftButtonOnly<finalcut::FRadioButton>{text, window}, cluster_{cluster} {}

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    const FKey k = ev->key();
    if (k == FKey::Up || k == FKey::Left) {
      ev->accept();
      cluster_->step(-1);
    } else if (k == FKey::Down || k == FKey::Right) {
      ev->accept();
      cluster_->step(1);
    } else if (k == FKey::Enter || k == FKey::Return) {
      ev->accept();
      if (TGedWindow* w = windowOf(this)) w->pressDefault();
    } else {
      finalcut::FRadioButton::onKeyPress(ev);
    }
  }

 private:
  TRadioCluster* cluster_;
};

// A check box on which Enter presses the dialog's default button (FINAL CUT 0.8.0
// has none, and the check box would toggle).
class TCheckItem final : public TLeftButtonOnly<finalcut::FCheckBox> {
 public:
  using TLeftButtonOnly<finalcut::FCheckBox>::TLeftButtonOnly;

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == FKey::Enter || ev->key() == FKey::Return) {
      ev->accept();
      if (TGedWindow* w = windowOf(this)) w->pressDefault();
      return;
    }
    finalcut::FCheckBox::onKeyPress(ev);
  }
};

// A label whose hot key moves the focus to its control, and the keys typed right after it
// there too (FINAL CUT 0.8.0 hands them to the control that had the focus before).
class TAccelLabel final : public TGedLabel {
 public:
  using TGedLabel::TGedLabel;

 protected:
  void onAccel(finalcut::FAccelEvent* ev) override {
    finalcut::FLabel::onAccel(ev);
    finalcut::FApplication::setKeyboardWidget(finalcut::FWidget::getFocusWidget());
  }
};

// An input line on which Down opens its history list (FINAL CUT 0.8.0 would move the focus).
class TInputLine final : public TGedLineEdit {
 public:
  using TGedLineEdit::TGedLineEdit;

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == FKey::Down) {
      TGedWindow* w = windowOf(this);
      if (w && w->openHistory(this)) {
        ev->accept();
        return;
      }
    }
    finalcut::FLineEdit::onKeyPress(ev);
  }
};

}  // namespace

TRadioCluster::TRadioCluster(TGedWindow* window, GedRect r, std::initializer_list<const char*> labels,
                             int helpCtx)
    : finalcut::FObject{window} {
  int row = r.ay;
  int column = r.ax;
  // A rectangle one row high lays the buttons out side by side.
  const bool across = r.by - r.ay == 1 && labels.size() > 1;
  for (const char* text : labels) {
    auto* b = new TRadioItem{hotText(text), window, this};
    if (across) {
      int width = 4 + hotTextWidth(text);     // "( ) " before the text
      placeChild(b, GedRect{column, row, std::min(column + width, r.bx), row + 1});
      column += width + 2;
    } else {
      placeChild(b, GedRect{r.ax, row, r.bx, row + 1});
      ++row;
    }
    window->setHelpCtx(b, helpCtx);
    const size_t index = buttons_.size();
    b->addCallback("toggled", [this, index] {
      if (!changing_) choose(index, true);
    });
    buttons_.push_back(b);
  }
  choose(0, false);
}

int TRadioCluster::value() const { return static_cast<int>(value_); }

void TRadioCluster::setValue(int v) {
  if (v >= 0 && static_cast<size_t>(v) < buttons_.size()) choose(static_cast<size_t>(v), false);
}

void TRadioCluster::focusValue() { focusOn(buttons_[static_cast<size_t>(value())]); }

void TRadioCluster::choose(size_t i, bool byUser) {
  // The value is the cluster's own: while a hot key or a click checks a button, the one
  // checked before is still checked too.
  const size_t before = value_;
  value_ = i;
  changing_ = true;
  // Only the chosen button takes the focus, so the cluster is one stop of the Tab order.
  const bool hadFocus = std::any_of(buttons_.begin(), buttons_.end(), [](auto* b) { return b->hasFocus(); });
  for (size_t k = 0; k < buttons_.size(); ++k) {
    buttons_[k]->setChecked(k == i);
    buttons_[k]->setFocusable(k == i);
  }
  if (hadFocus) focusOn(buttons_[i]);
  changing_ = false;
  redraw();
  if (byUser && onChange && before != i) onChange();
}

void TRadioCluster::redraw() {
  for (auto* b : buttons_)
    if (b->isShown()) b->redraw();
}

void TRadioCluster::step(int by) {
  const size_t at = static_cast<size_t>(value());
  const size_t n = buttons_.size();
  const size_t next = (at + n + static_cast<size_t>(by + static_cast<int>(n))) % n;
  choose(next, true);
}

finalcut::FCheckBox* makeCheckBox(TGedWindow* window, GedRect r, const char* text, int helpCtx) {
  auto* box = new TCheckItem{hotText(text), window};
  placeChild(box, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  window->setHelpCtx(box, helpCtx);
  return box;
}

finalcut::FLineEdit* makeInputLine(TGedWindow* window, GedRect r, int maxLength, int helpCtx) {
  auto* line = new TInputLine{window};
  placeChild(line, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  line->unsetShadow();
  line->setMaxLength(static_cast<size_t>(maxLength > 1 ? maxLength - 1 : 1));
  line->addCallback("activate", [window] { window->pressDefault(); });
  window->setHelpCtx(line, helpCtx);
  return line;
}

finalcut::FLabel* makeLabel(TGedWindow* window, GedRect r, const char* text, finalcut::FWidget* link) {
  auto* label = new TAccelLabel{hotText(text), window};
  placeChild(label, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  if (link) label->setAccelWidget(link);
  return label;
}

finalcut::FLabel* makeStaticText(TGedWindow* window, GedRect r, const char* text) {
  auto* label = new TGedLabel{literalText(text), window};
  placeChild(label, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  return label;
}

finalcut::FButton* makeButton(TGedWindow* window, GedRect r, const char* text, int command, bool isDefault) {
  auto* button = new TGedButton{hotText(text), window};
  placeChild(button, GedRect{r.ax, r.ay, r.bx - 1, r.ay + 1});
  button->addCallback("clicked", [window, command] {
    if (command == cmOK || command == cmCancel)
      window->endModal(command);
    else
      window->handleCommand(command);
  });
  if (isDefault) window->setDefaultButton(button);
  return button;
}

finalcut::FButton* makeHistory(TGedWindow* window, finalcut::FLineEdit* line, GedRect r, int id) {
  auto* button = new TGedButton{L"\u25bc", window};
  placeChild(button, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  button->setFlat();
  button->unsetShadow();
  button->setFocusable(false);
  button->addCallback("clicked", [line, id] { runHistoryList(line, id); });
  window->addHistoryLine(line, id);
  return button;
}

void addHistory(int id, const std::string& text) {
  if (text.empty()) return;
  auto& list = histories()[id];
  list.erase(std::remove(list.begin(), list.end(), text), list.end());
  list.push_back(text);
}

const std::vector<std::string>& historyList(int id) { return histories()[id]; }

void runHistoryList(finalcut::FLineEdit* line, int id) {
  const auto& entries = historyList(id);
  TGedWindow* window = windowOf(line);
  if (entries.empty() || !window) return;
  // One list per line, made on first use and kept (hidden) with the dialog.
  THistoryDrop* drop = nullptr;
  for (auto* child : window->getChildren())
    if (auto* d = dynamic_cast<THistoryDrop*>(child); d && d->line() == line) drop = d;
  if (!drop) {
    drop = new THistoryDrop{window, line};
    drop->hide();  // not drawn before it has its place
    window->setHelpCtx(drop, window->helpCtxOf(line));  // F1 in the list: the line's topic
  }
  drop->clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) drop->insert(finalcut::FString{*it});
  // Below the line where the list fits inside the frame, else above it (as for the last line of
  // a dialog), with fewer rows when even that room is short.
  const int height = static_cast<int>(entries.size() > 6 ? 6 : entries.size()) + 2;  // and its frame
  const int client = static_cast<int>(window->getClientHeight());
  const int lineY = line->getY();
  int top = lineY + 1;
  int rows = height;
  if (top + height - 1 > client) {
    rows = std::min(height, std::max(lineY - 1, 3));
    top = std::max(1, lineY - rows);
  }
  drop->setGeometry(FPoint{line->getX(), top},
                    FSize{std::max<size_t>(line->getWidth(), 12), static_cast<size_t>(rows)});
  drop->show();
  focusOn(drop);
  window->redraw();
}

std::string lineEditText(const finalcut::FLineEdit* line) { return line->getText().toString(); }

void setLineText(finalcut::FLineEdit* line, const char* text) { line->setText(finalcut::FString{text}); }

}  // namespace stirpex::toolkit
