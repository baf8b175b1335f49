#include "view/ui_record_window.h"

#include <algorithm>
#include <cstring>

#include "core/charset.h"
#include "core/pointer.h"
#include "core/screen.h"
#include "index/ged_file.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/screen_text.h"
#include "toolkit/commands.h"
#include "toolkit/message_box.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "view/ui_jump_dialog.h"
#include "view/ui_record_view.h"
#include "view/ui_record_viewer.h"

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

// A cascaded window on the classic desktop: its size, and its step from the front window
// (both scaled on a larger desktop).
constexpr GedRect kCascadeRect{0, 0, 26, 14};
constexpr GedRect kCascadeStep{0, 0, 7, 3};
// Columns Ctrl-Left and Ctrl-Right scroll.
constexpr int kWordColumns = 8;

// The xref of a record's first line: from after its first "@" to the next (whole, however
// long: Ancestry's xrefs agree in their first nine characters and more).
std::string lineXref(const std::string& line) {
  size_t at = line.find('@');
  return at == std::string::npos ? std::string() : line.substr(at + 1, line.find('@', at + 1) - at - 1);
}

// Classic desktop position of a window.
FPoint classicOrigin(const finalcut::FWidget* window) {
  return FPoint{window->getX() - 1, window->getY() - 1};
}

// The record window in front of the others, or null.
const TRecordWindow* frontRecordWindow() {
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return nullptr;
  const auto& windows = recordWindows();
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (std::find(windows.begin(), windows.end(), *it) != windows.end()) return static_cast<TRecordWindow*>(*it);
  return nullptr;
}

}  // namespace

// ---- TRecordScroller ------------------------------------------------------

TRecordScroller::TRecordScroller(finalcut::FWidget* parent, finalcut::FScrollbar* hbar,
                                 finalcut::FScrollbar* vbar, const char* xref)
    : TFileScroller{parent, hbar, vbar} {
  uint64_t offset = 0;
  bool atRecord = xref != nullptr && xref[0] != '\0';
  if (atRecord) offset = currentIndex != nullptr ? gedhash_lookup_offset(currentIndex, xref) : GEDHASH_NO_OFFSET;
  // A lookup puts the index on the record's volume, whose file the window then reads; without
  // a record the window starts at the base file's first line.
  if (currentIndex != nullptr) fileName_ = atRecord ? currentIndex->ged_path : currentIndex->ged_base_path;
  if (offset == GEDHASH_NO_OFFSET) {
    valid_ = false;
    messageBox("Record Not Found", mfError | mfOKButton);
    return;
  }
  valid_ = openLines(fileName_, offset);
  topLine_ = lines_->topLine;
}

TRecordScroller::~TRecordScroller() {
  if (warningTimer_ != 0) delTimer(warningTimer_);
}

std::string TRecordScroller::lineText(uint32_t index) { return charset_decode(lines_->at(index).c_str(), grammar_charset()); }

std::string TRecordScroller::topRecordLine() {
  if (!lines_) return "";
  for (int row = 0; row < rows(); ++row) {
    uint32_t index = static_cast<uint32_t>(row + deltaY());
    if (!lines_->has(index)) break;
    const std::string line = lines_->at(index);
    if (line.empty() || line[0] != '0' || line.find('@') == std::string::npos) continue;
    return line;  // a copy: the line store may reload its block while the caller works
  }
  return "";
}

void TRecordScroller::renderTrigger() {
  if (!grammarLoaded || !lines_) return;
  std::string line = topRecordLine();
  if (line.empty()) return;
  std::string xref = lineXref(line);
  if (xref == lastXref) return;
  lastXref = xref;
  {
    // A box opened in the middle of a drawing would not show: its warnings wait for the end.
    stirpex::toolkit::ProgramReporter::Hold hold(stirpex::toolkit::programReporter());
    render_record(line.c_str());
    std::vector<std::string> raised = hold.take();
    heldWarnings_.insert(heldWarnings_.end(), raised.begin(), raised.end());
  }
  if (!heldWarnings_.empty() && warningTimer_ == 0) warningTimer_ = addTimer(0);
  if (recordViewDialogWindow != nullptr) recordViewDialogWindow->redraw();
}

void TRecordScroller::draw() {
  TGedScroller::draw();
  renderTrigger();
}

// Beside the shared scroller's keys: Ctrl-Left and Ctrl-Right by eight columns, and Esc, Tab,
// Shift-Tab and Enter redraw the view (so they neither leave the window nor reach the toolkit).
void TRecordScroller::onKeyPress(finalcut::FKeyEvent* ev) {
  switch (ev->key()) {
    case FKey::Ctrl_left: scrollTo(deltaX() - kWordColumns, deltaY()); break;
    case FKey::Ctrl_right: scrollTo(deltaX() + kWordColumns, deltaY()); break;
    case FKey::Escape:
    case FKey::Escape_mintty:
    case FKey::Tab:
    case FKey::Back_tab:
    case FKey::Enter:
    case FKey::Return: redraw(); break;
    default:
      TFileScroller::onKeyPress(ev);
      if (!ev->isAccepted()) finalcut::FWidget::onKeyPress(ev);
      return;
  }
  ev->accept();
}

void TRecordScroller::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left || !lines_ || !lines_->has(0)) return;
  if (auto* window = dynamic_cast<finalcut::FDialog*>(getParentWidget())) {
    if (!window->isWindowActive()) window->activateDialog();
  }
  setFocus();
  // A row below the last line acts on the last line, which at() gives for it.
  int row = ev->getY() - 1 + deltaY();
  std::string line = lines_->at(row < 0 ? 0 : static_cast<uint32_t>(row));
  if (const char* target = ged_line_target(line.c_str())) openRecordWindow(target, getParentWidget());
}

void TRecordScroller::onTimer(finalcut::FTimerEvent* ev) {
  if (ev->getTimerId() != warningTimer_) return TFileScroller::onTimer(ev);  // the file's scan
  delTimer(warningTimer_);
  warningTimer_ = 0;
  std::vector<std::string> warnings;
  warnings.swap(heldWarnings_);
  for (const std::string& text : warnings) stirpex::toolkit::programReporter().error(text);
}

void TRecordScroller::jump() {
  std::unique_ptr<TJumpDialog> dialog = jumpDialog();
  while (true) {
    if (dialog->execModal() == cmCancel) return;
    // The buffer grows as needed, so even a text of the full length gets its "@".
    jumpBuffer_ = dialog->text() + "@";
    if (currentIndex == nullptr || gedhash_lookup_offset(currentIndex, jumpBuffer_.c_str()) != GEDHASH_NO_OFFSET) break;
    // Not in the file: said so, and the dialog comes back with the text to be mended.
    messageBox("Record Not Found", mfError | mfOKButton);
  }
  dialog.reset();
  openRecordWindow(jumpBuffer_.c_str(), getParentWidget());
}

// ---- TRecordWindow --------------------------------------------------------

TRecordWindow::TRecordWindow(GedRect bounds, const std::string& title, int number, const char* xref)
    : TGedWindow{gedScreenText(title)} {
  this->number = number;
  helpCtx = hcRecordWindow;
  setResizeable();
  gedPlace(this, bounds, 1);  // the title bar takes a row of its own
  vbar_ = std::make_unique<TGedScrollBar>(finalcut::Orientation::Vertical, this);
  hbar_ = std::make_unique<TGedScrollBar>(finalcut::Orientation::Horizontal, this);
  vbar_->ignorePadding();
  hbar_->ignorePadding();
  vbar_->unsetFocusable();
  hbar_->unsetFocusable();
  scroller_ = std::make_unique<TRecordScroller>(this, hbar_.get(), vbar_.get(), xref);
  placeInterior();
  if (scroller_->valid()) {
    scroller_->scrollTo(0, static_cast<int>(scroller_->topLine()));
    scroller_->setFocus();
  } else {
    valid_ = false;
  }
  recordWindows().push_back(this);
  generation_ = viewerGeneration;
}

TRecordWindow::~TRecordWindow() { retire(); }

void TRecordWindow::retire() {
  if (retired_) return;
  retired_ = true;
  auto& list = recordWindows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (generation_ != viewerGeneration) return;
  // A window whose record was not found never showed: the Record View keeps what it shows.
  if (valid_ && grammarLoaded && recordViewDialogWindow != nullptr) recordViewDialogWindow->clearFields();
  --windowCount;
}

void TRecordWindow::closeNow() {
  retire();
  delete this;
}

void TRecordWindow::onClose(finalcut::FCloseEvent* ev) {
  // The front one of the other windows comes forward, as the classic desktop selects the next
  // window (not the record window made last, which may lie behind others).
  TGedWindow::onClose(ev);
  if (ev->isAccepted()) retire();
}

void TRecordWindow::placeInterior() {
  int w = static_cast<int>(getWidth());
  int h = static_cast<int>(getHeight());
  // The scroll bars stand on the frame, as the classic window has them (row 1 is the title bar).
  vbar_->setGeometry(FPoint{w, 3}, FSize{1, static_cast<size_t>(std::max(1, h - 3))});
  hbar_->setGeometry(FPoint{2, h}, FSize{static_cast<size_t>(std::max(1, w - 2)), 1});
  scroller_->setGeometry(FPoint{1, 1}, FSize{getClientWidth(), getClientHeight()});
}

void TRecordWindow::adjustSize() {
  TGedWindow::adjustSize();
  if (scroller_ != nullptr) placeInterior();
}

bool TRecordWindow::answers(int command) const { return command == cmJump; }

bool TRecordWindow::handleCommand(int command) {
  if (command != cmJump) return false;
  scroller_->jump();
  return true;
}

std::string TRecordWindow::topIndividual() {
  std::string line = scroller_ ? scroller_->topRecordLine() : std::string();
  size_t close = line.find('@', line.find('@') + 1);
  if (line.empty() || close == std::string::npos) return "";
  // The level-0 line's tag follows its cross-reference: only an individual starts a split.
  size_t tag = line.find_first_not_of(" \t", close + 1);
  if (tag == std::string::npos || line.substr(tag, line.find_first_of(" \t\r\n", tag) - tag) != "INDI") return "";
  return lineXref(line);
}

std::string recordWindowTitle() {
  std::string path = currentGedFile != nullptr ? currentGedFile->source().path() : std::string();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void openRecordWindow(const char* text, const finalcut::FWidget* from) {
  const GedRect size = gedScaled(kCascadeRect);
  const GedRect step = gedScaled(kCascadeStep);
  int x = 0, y = 0;
  if (!from) from = frontRecordWindow();
  if (from) {
    FPoint origin = classicOrigin(from);
    x = origin.getX();
    y = origin.getY();
  }
  x += step.bx;
  y += step.by;
  // Windows that would leave the desktop, or cover the Record View where there is room left
  // of it, start again at its top left.
  int right = gedDesktopWidth();
  if (recordViewDialogWindow != nullptr && recordViewDialogWindow->isShown()) {
    const int viewLeft = classicOrigin(recordViewDialogWindow).getX();
    if (viewLeft >= step.bx + size.bx) right = std::min(right, viewLeft);
  }
  if (x + size.bx > right) x = x % step.bx;
  if (y + size.by > gedDesktopHeight()) y = y % step.by;
  ++windowCount;
  auto* window = new TRecordWindow(GedRect{x, y, x + size.bx, y + size.by}, recordWindowTitle(), windowCount, text);
  if (window->valid())
    gedInsertWindow(window);
  else
    window->closeNow();
}
