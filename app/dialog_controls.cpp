/*
 * Builds dialog controls on FINAL CUT widgets and remembers the texts entered in them. The builder
 * functions place a child widget in the window and, where it reacts to Enter or a click, connect
 * it to the window's default button, its commands or the end of its modal run. A radio cluster
 * joins separate buttons into one choice, which is made in choose whether it comes from a key, a
 * toggle or setValue. History texts live in one map for the whole process, so dialogs that use the
 * same id share a list.
 */
#include "app/dialog_controls.h"

#include <algorithm>
#include <map>

#include "app/commands.h"

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

// Built on first use. std::map keeps references to its elements valid while other ids are added,
// which lets gedHistoryList hand out a reference.
std::map<int, std::vector<std::string>>& histories() {
  static std::map<int, std::vector<std::string>> lists;
  return lists;
}

// The modal list of a history: Enter takes the entry, Esc leaves the line as it was.
class THistoryList : public TGedWindow {
 public:
  THistoryList(const std::vector<std::string>& entries, FPoint at, size_t width) : TGedWindow{""} {
    // Between one and eight rows are shown: 12 entries give 8 rows in a window 11 rows high.
    const size_t rows = std::min<size_t>(std::max<size_t>(entries.size(), 1), 8);
    setGeometry(at, FSize{std::max<size_t>(width, 12), rows + 3});
    list_ = new finalcut::FListBox{this};
    list_->setGeometry(FPoint{1, 1}, FSize{std::max<size_t>(width, 12) - 2, rows});
    // Entries are stored oldest first, so walking backwards puts the latest at the top.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) list_->insert(finalcut::FString{*it});
    list_->addCallback("clicked", [this] { endModal(cmOK); });
  }
  // The chosen entry (after cmOK).
  std::string chosen() const {
    if (list_->getCount() == 0) return {};
    return list_->getItem(list_->currentItem()).getText().toString();
  }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == FKey::Enter || ev->key() == FKey::Return) {
      ev->accept();
      endModal(list_->getCount() ? cmOK : cmCancel);
      return;
    }
    TGedWindow::onKeyPress(ev);
  }

 private:
  finalcut::FListBox* list_;
};

// A radio button whose arrow keys move the cluster's choice (the toolkit
// takes unanswered arrows for moving the focus).
class TRadioItem : public finalcut::FRadioButton {
 public:
  TRadioItem(const finalcut::FString& text, TGedWindow* window, TRadioCluster* cluster)
      : finalcut::FRadioButton{text, window}, cluster_{cluster} {}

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
      if (TGedWindow* w = gedWindowOf(this)) w->pressDefault();
    } else {
      finalcut::FRadioButton::onKeyPress(ev);
    }
  }

 private:
  TRadioCluster* cluster_;
};

// A check box on which Enter presses the dialog's default button.
class TCheckItem : public finalcut::FCheckBox {
 public:
  using finalcut::FCheckBox::FCheckBox;

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == FKey::Enter || ev->key() == FKey::Return) {
      ev->accept();
      if (TGedWindow* w = gedWindowOf(this)) w->pressDefault();
      return;
    }
    finalcut::FCheckBox::onKeyPress(ev);
  }
};

}  // namespace

TRadioCluster::TRadioCluster(TGedWindow* window, GedRect r, std::initializer_list<const char*> labels,
                             int helpCtx)
    : finalcut::FObject{window} {
  int row = r.ay;
  for (const char* text : labels) {
    auto* b = new TRadioItem{gedHotText(text), window, this};
    gedPlaceChild(b, GedRect{r.ax, row, r.bx, row + 1});
    ++row;
    window->setHelpCtx(b, helpCtx);
    // Taken before the push_back, so it equals the button's place in buttons_. The callback
    // captures it by value.
    const size_t index = buttons_.size();
    b->addCallback("toggled", [this, index] {
      if (!changing_) choose(index, true);
    });
    buttons_.push_back(b);
  }
  // The first button starts as the choice, without a call to onChange.
  choose(0, false);
}

int TRadioCluster::value() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

// A value out of range leaves the choice as it is. onChange is not called for values set by the
// program.
void TRadioCluster::setValue(int v) {
  if (v >= 0 && static_cast<size_t>(v) < buttons_.size()) choose(static_cast<size_t>(v), false);
}

void TRadioCluster::focusValue() { buttons_[static_cast<size_t>(value())]->setFocus(); }

// Checks button i and unchecks the others; i must be a valid index. While changing_ is set, the
// toggled callbacks of the buttons do not call back into choose. onChange comes last, when the
// cluster is settled, so it may read the new value.
void TRadioCluster::choose(size_t i, bool byUser) {
  const int before = value();
  changing_ = true;
  // Only the chosen button takes the focus, so the cluster is one stop of the Tab order.
  const bool hadFocus = std::any_of(buttons_.begin(), buttons_.end(), [](auto* b) { return b->hasFocus(); });
  for (size_t k = 0; k < buttons_.size(); ++k) {
    buttons_[k]->setChecked(k == i);
    buttons_[k]->setFocusable(k == i);
  }
  // Done after the loop, since the button that had the focus may have just become unfocusable and
  // button i can take it only once it is focusable.
  if (hadFocus) buttons_[i]->setFocus();
  changing_ = false;
  redraw();
  if (byUser && onChange && before != static_cast<int>(i)) onChange();
}

void TRadioCluster::redraw() {
  for (auto* b : buttons_)
    if (b->isShown()) b->redraw();
}

void TRadioCluster::step(int by) {
  const size_t at = static_cast<size_t>(value());
  const size_t n = buttons_.size();
  // Adding n keeps the sum from going negative before the remainder wraps it. With three buttons,
  // step(-1) from 0 gives (0 + 3 + 2) % 3 = 2, and step(1) from 2 gives (2 + 3 + 4) % 3 = 0.
  const size_t next = (at + n + static_cast<size_t>(by + static_cast<int>(n))) % n;
  choose(next, true);
}

finalcut::FCheckBox* gedCheckBox(TGedWindow* window, GedRect r, const char* text, int helpCtx) {
  auto* box = new TCheckItem{gedHotText(text), window};
  gedPlaceChild(box, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  window->setHelpCtx(box, helpCtx);
  return box;
}

finalcut::FLineEdit* gedInputLine(TGedWindow* window, GedRect r, int maxLength, int helpCtx) {
  auto* line = new finalcut::FLineEdit{window};
  gedPlaceChild(line, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  line->unsetShadow();
  // maxLength counts a closing NUL, as the record fields do: 80 lets 79 characters in. Values of 1
  // or less still allow one character.
  line->setMaxLength(static_cast<size_t>(maxLength > 1 ? maxLength - 1 : 1));
  line->addCallback("activate", [window] { window->pressDefault(); });
  window->setHelpCtx(line, helpCtx);
  return line;
}

finalcut::FLabel* gedLabel(TGedWindow* window, GedRect r, const char* text, finalcut::FWidget* link) {
  auto* label = new finalcut::FLabel{gedHotText(text), window};
  gedPlaceChild(label, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  if (link) label->setAccelWidget(link);
  return label;
}

finalcut::FLabel* gedStaticText(TGedWindow* window, GedRect r, const char* text) {
  auto* label = new finalcut::FLabel{gedLiteral(text), window};
  gedPlaceChild(label, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  return label;
}

finalcut::FButton* gedButton(TGedWindow* window, GedRect r, const char* text, int command, bool isDefault) {
  auto* button = new finalcut::FButton{gedHotText(text), window};
  // One column narrower than r and one row high, whatever r.by says: {12, 5, 20, 7} becomes {12,
  // 5, 19, 6}.
  gedPlaceChild(button, GedRect{r.ax, r.ay, r.bx - 1, r.ay + 1});
  button->addCallback("clicked", [window, command] {
    // OK and Cancel end the modal run with their code as its result; other commands go to the
    // window and leave it open.
    if (command == cmOK || command == cmCancel)
      window->endModal(command);
    else
      window->handleCommand(command);
  });
  if (isDefault) window->setDefaultButton(button);
  return button;
}

finalcut::FButton* gedHistory(TGedWindow* window, finalcut::FLineEdit* line, GedRect r, int id) {
  auto* button = new finalcut::FButton{L"\u25bc", window};
  gedPlaceChild(button, GedRect{r.ax, r.ay, r.bx, r.ay + 1});
  button->setFlat();
  button->unsetShadow();
  // Keeps the arrow out of the Tab order, so it is reached by the mouse and the focus goes from
  // the line to the next control.
  button->setFocusable(false);
  button->addCallback("clicked", [line, id] { gedRunHistoryList(line, id); });
  window->addHistoryLine(line, id);
  return button;
}

// A text already in the list moves to the end instead of appearing twice: adding A to A, B leaves
// B, A. Empty texts are not kept.
void gedHistoryAdd(int id, const std::string& text) {
  if (text.empty()) return;
  auto& list = histories()[id];
  list.erase(std::remove(list.begin(), list.end(), text), list.end());
  list.push_back(text);
}

const std::vector<std::string>& gedHistoryList(int id) { return histories()[id]; }

// Runs the list modally over the line and copies the chosen entry into it; any other ending leaves
// the text alone. With no entries nothing opens.
void gedRunHistoryList(finalcut::FLineEdit* line, int id) {
  const auto& entries = gedHistoryList(id);
  if (entries.empty()) return;
  FPoint at = line->getTermPos() + FPoint{-1, 0};
  auto* list = new THistoryList{entries, at, line->getWidth() + 3};
  if (list->execModal() == cmOK) {
    line->setText(finalcut::FString{list->chosen()});
    line->redraw();
  }
  // The list is deleted only after chosen() has been read from it, and the line gets the focus
  // back whichever way the list ended.
  delete list;
  line->setFocus();
}

std::string gedText(const finalcut::FLineEdit* line) { return line->getText().toString(); }

void gedSetText(finalcut::FLineEdit* line, const char* text) { line->setText(finalcut::FString{text}); }
