#include "view/ui_record_viewer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/file_handle.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_file.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/message_box.h"
#include "view/ui_record_view.h"
#include "view/ui_record_window.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::grammar;
using namespace stirpex::toolkit;

namespace stirpex::view {

namespace {

// Where the first record window stands on the classic desktop.
constexpr GedRect kFirstWindowRect{5, 2, 31, 16};
// A cascaded window on the classic desktop: its size, and its step from the front window
// (both scaled on a larger desktop).
constexpr GedRect kCascadeRect{0, 0, 26, 14};
constexpr GedRect kCascadeStep{0, 0, 7, 3};

// Classic desktop position of a window.
finalcut::FPoint classicOrigin(const finalcut::FWidget* window) {
  return finalcut::FPoint{window->getX() - 1, window->getY() - 1};
}

}  // namespace

RecordViewer::RecordViewer(GedFile& document) : document_(document) {
  loadGrammar();
  openRecordView();
  if (desktop() != nullptr) desktop()->helpCtx = hcRecordWindow;
  addWindow(scaled(kFirstWindowRect), nullptr);
}

RecordViewer::~RecordViewer() {
  // Each window takes itself out of the list as it goes; none hands the Record View on.
  closing_ = true;
  while (!windows_.empty()) windows_.back()->closeNow();
  closeRecordView();
  grammar_.reset();
}

void RecordViewer::openRecordView() {
  if (!grammar_ || recordView_) return;
  recordView_ = recordViewDialog();
  recordView_->onResized = [this] { forgetRendered(); };
  // Made now so that it keeps its place among the windows, shown once there is a record to
  // lay out in it: an unindexed document has none yet.
  if (document_.indexed()) insertWindow(recordView_.get());
  forgetRendered();
}

void RecordViewer::closeRecordView() {
  if (!recordView_) return;
  recordView_->clearFields();
  recordView_.reset();
  forgetRendered();
}

void RecordViewer::loadGrammar() {
  std::string path = grammarFilePath();
  GedFileHandle stream;
  if (!path.empty()) stream.reset(std::fopen(path.c_str(), "rb"));
  if (!stream) {
    messageBox("Note: Could not open RECORD.GRM  The program can still operate.", mfOKButton);
    return;
  }
  grammar_ = std::make_unique<grammar::Grammar>(stream.get(), grammar::standardActions(),
                                                         toolkit::programReporter());
}

bool RecordViewer::renderRecord(const std::string& line) {
  if (!grammar_ || !recordView_ || !document_.indexed()) return false;
  std::string xref = recordLineXref(line);
  if (xref == lastXref_) return false;
  lastXref_ = xref;
  grammar::RenderContext context(*grammar_, &document_, recordView_.get(), document_.charset(),
                                          toolkit::programReporter());
  grammar::renderRecord(context, line.c_str());
  return true;
}

void RecordViewer::showFrontRecord() {
  TRecordWindow* front = frontWindow();
  if (recordView_ && !recordView_->isShown()) insertWindow(recordView_.get());
  if (front) {
    insertWindow(front);  // in front of the Record View, as when both open at once
    // The window that was active while the index was built got the front back when its box
    // went, and the toolkit may hand it over once more: the desktop keeps this one in front.
    restoreActive(front);
  }
  forgetRendered();
  if (front) front->scroller()->showInRecordView();
  if (recordView_) recordView_->showNow();
}

void RecordViewer::windowGone(TRecordWindow* window, bool shown) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  --windowCount_;
  if (windows_.empty()) {
    closeRecordView();
    return;
  }
  if (!shown || !recordView_ || closing_) return;
  recordView_->clearFields();
  forgetRendered();
  if (TRecordWindow* front = frontWindow()) front->scroller()->showInRecordView();
}

std::string RecordViewer::individualInView() const {
  TRecordWindow* front = frontWindow();
  return front ? front->topIndividual() : std::string();
}

std::string RecordViewer::windowTitle() const {
  std::string path = document_.source().path();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void RecordViewer::addWindow(GedRect bounds, const char* xref) {
  // Made before the window, so that the window comes in front of it.
  openRecordView();
  ++windowCount_;
  auto* window = new TRecordWindow(*this, bounds, windowTitle(), windowCount_, xref);
  if (!window->valid()) {
    window->closeNow();
    return;
  }
  windows_.push_back(window);
  insertWindow(window);
}

TRecordWindow* RecordViewer::frontWindow() const {
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return nullptr;
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (std::find(windows_.begin(), windows_.end(), *it) != windows_.end()) return static_cast<TRecordWindow*>(*it);
  return nullptr;
}

void RecordViewer::openWindow(const char* text, const finalcut::FWidget* from) {
  const GedRect size = scaled(kCascadeRect);
  const GedRect step = scaled(kCascadeStep);
  int x = 0, y = 0;
  if (!from) from = frontWindow();
  if (from) {
    finalcut::FPoint origin = classicOrigin(from);
    x = origin.getX();
    y = origin.getY();
  }
  x += step.bx;
  y += step.by;
  // Windows that would leave the desktop, or cover the Record View where there is room left
  // of it, start again at its top left.
  int right = desktopColumns();
  if (recordView_ != nullptr && recordView_->isShown()) {
    const int viewLeft = classicOrigin(recordView_.get()).getX();
    if (viewLeft >= step.bx + size.bx) right = std::min(right, viewLeft);
  }
  if (x + size.bx > right) x = x % step.bx;
  if (y + size.by > desktopRows()) y = y % step.by;
  addWindow(GedRect{x, y, x + size.bx, y + size.by}, text);
}

}  // namespace stirpex::view
