#include "view/ui_record_window.h"

#include <algorithm>
#include <cstring>

#include "core/charset.h"
#include "core/pointer.h"
#include "index/ged_file.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/TGedDesktop.h"
#include "toolkit/screen_text.h"
#include "toolkit/commands.h"
#include "toolkit/message_box.h"
#include "view/ui_jump_dialog.h"
#include "view/ui_record_view.h"
#include "view/ui_record_viewer.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::toolkit;

namespace stirpex::view {

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

// Columns Ctrl-Left and Ctrl-Right scroll.
constexpr int kWordColumns = 8;

}  // namespace

std::string recordLineXref(const std::string& line) {
  size_t at = line.find('@');
  return at == std::string::npos ? std::string() : line.substr(at + 1, line.find('@', at + 1) - at - 1);
}

// ---- TRecordScroller ------------------------------------------------------

TRecordScroller::TRecordScroller(RecordViewer& viewer, finalcut::FWidget* parent, finalcut::FScrollbar* hbar,
                                 finalcut::FScrollbar* vbar, const char* xref)
    : TFileScroller{parent, hbar, vbar}, viewer_{&viewer}, charset_{viewer.document().charset()} {
  GedFile& document = viewer.document();
  bool atRecord = xref != nullptr && xref[0] != '\0';
  uint64_t place = atRecord ? document.lookup(xref) : GED_NO_PLACE;
  uint64_t offset = !atRecord ? 0 : place == GED_NO_PLACE ? GED_NO_PLACE : placeOffset(place);
  // The window reads the file of the record's volume; without a record it starts at the base
  // file's first line.
  fileName_ = document.volumePath(atRecord && place != GED_NO_PLACE ? placeVolume(place) : -1);
  if (offset == GED_NO_PLACE) {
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

std::string TRecordScroller::lineText(uint32_t index) { return decodeToUtf8(lines_->at(index).c_str(), charset_); }

namespace {

// Lines looked back through for the start of the record holding the top line; a record
// longer than that is named by the first record in view.
constexpr uint32_t kRecordSearchLines = 2000;

bool isRecordLine(const std::string& line) {
  return !line.empty() && line[0] == '0' && line.find('@') != std::string::npos;
}

}  // namespace

std::string TRecordScroller::recordLineHolding(uint32_t index) {
  const uint32_t stop = index > kRecordSearchLines ? index - kRecordSearchLines : 0;
  for (uint32_t i = index + 1; i-- > stop;) {
    if (!lines_->has(i)) continue;
    const std::string line = lines_->at(i);
    if (line.empty() || line[0] != '0') continue;
    return isRecordLine(line) ? line : std::string();  // a copy: the store may reload its block
  }
  return "";
}

std::string TRecordScroller::firstRecordLineInView() {
  for (int row = 0; row < rows(); ++row) {
    uint32_t index = static_cast<uint32_t>(row + deltaY());
    if (!lines_->has(index)) break;
    std::string line = lines_->at(index);
    if (isRecordLine(line)) return line;
  }
  return "";
}

std::string TRecordScroller::topRecordLine() {
  if (!lines_) return "";
  if (openedDelta_ < 0 && rows() > 0) openedDelta_ = deltaY();
  // Near the file's end the window cannot bring its record to the top: it still shows it.
  const bool asOpened = openedDelta_ == deltaY() && static_cast<int>(topLine_) >= deltaY() &&
                        static_cast<int>(topLine_) < deltaY() + rows();
  std::string line = recordLineHolding(asOpened ? topLine_ : static_cast<uint32_t>(deltaY()));
  return line.empty() ? firstRecordLineInView() : line;
}

void TRecordScroller::renderTrigger() {
  if (viewer_ == nullptr || !lines_) return;
  std::string line = topRecordLine();
  if (line.empty()) return;
  {
    // A box opened in the middle of a drawing would not show: its warnings wait for the end.
    toolkit::ProgramReporter::Hold hold(toolkit::programReporter());
    bool rendered = false;
    desktop()->guard([this, &line, &rendered] { rendered = viewer_->renderRecord(line); });
    if (!rendered) return;
    std::vector<std::string> raised = hold.take();
    heldWarnings_.insert(heldWarnings_.end(), raised.begin(), raised.end());
  }
  if (!heldWarnings_.empty() && warningTimer_ == 0) warningTimer_ = addTimer(0);
  if (TRecordViewDialog* view = viewer_->recordView()) view->redraw();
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
  if (const char* target = lineTarget(line.c_str()); target != nullptr && viewer_ != nullptr)
    desktop()->guard([this, target] { viewer_->openWindow(target, getParentWidget()); });
}

void TRecordScroller::onTimer(finalcut::FTimerEvent* ev) {
  if (ev->getTimerId() != warningTimer_) return TFileScroller::onTimer(ev);  // the file's scan
  delTimer(warningTimer_);
  warningTimer_ = 0;
  std::vector<std::string> warnings;
  warnings.swap(heldWarnings_);
  for (const std::string& text : warnings) toolkit::programReporter().error(text);
}

void TRecordScroller::jump() {
  if (viewer_ == nullptr) return;
  std::unique_ptr<TJumpDialog> dialog = jumpDialog();
  while (true) {
    if (dialog->execModal() == cmCancel) return;
    // The buffer grows as needed, so even a text of the full length gets its "@".
    jumpBuffer_ = dialog->text() + "@";
    if (viewer_->document().lookup(jumpBuffer_) != GED_NO_PLACE) break;
    // Not in the file: said so, and the dialog comes back with the text to be mended.
    messageBox("Record Not Found", mfError | mfOKButton);
  }
  dialog.reset();
  viewer_->openWindow(jumpBuffer_.c_str(), getParentWidget());
}

// ---- TRecordWindow --------------------------------------------------------

TRecordWindow::TRecordWindow(RecordViewer& viewer, GedRect bounds, const std::string& title, int number,
                             const char* xref)
    : TGedWindow{screenText(title)}, viewer_{&viewer} {
  this->number = number;
  helpCtx = hcRecordWindow;
  setResizeable();
  placeWindow(this, bounds, 1);  // the title bar takes a row of its own
  vbar_ = std::make_unique<TGedScrollBar>(finalcut::Orientation::Vertical, this);
  hbar_ = std::make_unique<TGedScrollBar>(finalcut::Orientation::Horizontal, this);
  vbar_->ignorePadding();
  hbar_->ignorePadding();
  vbar_->unsetFocusable();
  hbar_->unsetFocusable();
  scroller_ = std::make_unique<TRecordScroller>(viewer, this, hbar_.get(), vbar_.get(), xref);
  placeInterior();
  if (scroller_->valid()) {
    scroller_->scrollTo(0, static_cast<int>(scroller_->topLine()));
    scroller_->setFocus();
  } else {
    valid_ = false;
  }
}

TRecordWindow::~TRecordWindow() { retire(); }

void TRecordWindow::retire() {
  if (viewer_ == nullptr) return;
  RecordViewer* viewer = viewer_;
  viewer_ = nullptr;
  if (scroller_) scroller_->leaveViewer();
  // A window whose record was not found never showed: the Record View keeps what it shows.
  viewer->windowGone(this, valid_);
}

void TRecordWindow::closeNow() {
  retire();
  delete this;
}

void TRecordWindow::onClose(finalcut::FCloseEvent* ev) {
  // The front one of the other windows comes forward, as the classic desktop selects the next
  // window (not the record window made last, which may lie behind others).
  // Out of the viewer first: with its last window the Record View goes, and is not the one
  // that takes over.
  retire();
  TGedWindow::onClose(ev);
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
  return recordLineXref(line);
}

}  // namespace stirpex::view
