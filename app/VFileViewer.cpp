#include "app/VFileViewer.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "app/TGedApp.h"
#include "app/file_commands.h"
#include "core/charset.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/screen_text.h"
#include "trees/report_format.h"

using namespace stirpex::core;
using namespace stirpex::trees;
using namespace stirpex::toolkit;

namespace stirpex::app {

using finalcut::FSize;

int nextFileWindowNumber = 0;

namespace {

// How often a file window looks whether its file was written again, in milliseconds.
constexpr int kCheckIntervalMs = 1000;

// The field of a report line from byte at, width bytes wide, without its padding blanks.
std::string reportField(const std::string& line, size_t at, int width) {
  std::string field = line.substr(at, static_cast<size_t>(width));
  const size_t first = field.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : field.substr(first);
}

// The field right-aligned in width display columns (cut from its end when wider).
std::string rightAligned(const std::string& utf8, int width) {
  const int columns = textScreenWidth(utf8);
  if (columns >= width) return utf8;  // the drawing cuts it by columns
  return std::string(static_cast<size_t>(width - columns), ' ') + utf8;
}

// Length of bytes without a UTF-8 character cut short at its end (the report cuts its fields
// by bytes). A lone Latin-1 letter at the end stays, unless the field shows it is UTF-8.
size_t withoutCutCharacter(const std::string& bytes) {
  size_t lead = bytes.size();
  int continuation = 0;
  while (lead > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) {
    --lead;
    ++continuation;
  }
  if (lead == 0) return bytes.size();
  const auto c = static_cast<unsigned char>(bytes[lead - 1]);
  const int needed = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
  if (needed <= continuation) return bytes.size();  // complete, or no lead byte at all
  bool utf8Before = false;
  for (size_t i = 0; i + 1 < lead && !utf8Before;) {
    const size_t at = i;
    const uint32_t cp = utf8Next(bytes, &i);
    utf8Before = cp >= 0x80 && i - at > 1;
  }
  return continuation > 0 || utf8Before ? lead - 1 : bytes.size();
}

}  // namespace

std::string treeListLine(const std::string& raw, GedCharset set) {
  if (raw.size() < REPORT_EOL_AT || raw[REPORT_XREF_AT - 1] != ' ' || raw[REPORT_NAME_AT - 1] != ' ')
    return decodeToUtf8(raw.data(), raw.size(), set);
  // Only UTF-8 has characters of several bytes that a cut can split.
  const bool utf8 = set == GedCharset::Utf8 || set == GedCharset::Undeclared;
  auto field = [&](size_t at, int width) {
    std::string bytes = reportField(raw, at, width);
    return rightAligned(decodeToUtf8(bytes.data(), utf8 ? withoutCutCharacter(bytes) : bytes.size(), set), width);
  };
  return field(REPORT_TREE_AT, REPORT_TREE_WIDTH) + ' ' + field(REPORT_XREF_AT, REPORT_XREF_WIDTH) + ' ' +
         field(REPORT_NAME_AT, REPORT_NAME_WIDTH) +
         decodeToUtf8(raw.data() + REPORT_EOL_AT, raw.size() - REPORT_EOL_AT, set);
}

namespace {

// The set of the GEDCOM file open now, whose names a report holds as they stand there.
GedCharset openFileCharset() {
  TGedApp* app = application();
  return app != nullptr && app->gedFile ? app->gedFile->charset() : GedCharset::Undeclared;
}

// The file's canonical path, or the name as given when it cannot be resolved.
std::string canonical(const std::string& name) {
  char resolved[PATH_MAX];
  return ::realpath(name.c_str(), resolved) ? std::string(resolved) : name;
}

bool readable(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

VFileViewer::VFileViewer(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
                         const char* fileName, VFileKind kind)
    : TFileScroller{parent, hBar, vBar}, fileName_{fileName}, kind_{kind}, charset_{openFileCharset()} {
  valid_ = openLines(fileName_, 0);
  checkTimer_ = addTimer(kCheckIntervalMs);
}

void VFileViewer::followOpenFile() { charset_ = openFileCharset(); }

void VFileViewer::onShow(finalcut::FShowEvent* ev) {
  TFileScroller::onShow(ev);
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->estimatedCount()));
}

void VFileViewer::lineChosen(uint32_t index) {
  std::string line = lines_->at(index);  // the dialog it opens may load another block
  if (onChoose) onChoose(line);
}

std::string VFileViewer::markedText() { return lines_->at(static_cast<uint32_t>(markedLine())); }

std::string VFileViewer::lineText(uint32_t index) {
  const std::string raw = lines_->at(index);
  return kind_ == VFileKind::TreeList ? treeListLine(raw, charset_) : decodeToUtf8(raw.data(), raw.size(), charset_);
}

bool VFileViewer::reload() {
  if (!readable(fileName_)) return false;
  const int x = deltaX();
  const int y = deltaY();
  openLines(fileName_, 0);
  scrollTo(x, y);
  if (isShown()) redraw();
  return true;
}

void VFileViewer::onTimer(finalcut::FTimerEvent* ev) {
  if (ev->getTimerId() != checkTimer_) return TFileScroller::onTimer(ev);
  if (!lines_ || !lines_->changedOnDisk()) return;
  auto* window = dynamic_cast<VFileWindow*>(getParentWidget());
  // This run tells its windows at once when it writes their file: here something else did.
  if (reload()) {
    if (window) window->retitle(window->gedPath(), VFileWindow::Note::Rewritten);
  } else if (window) {
    window->retitle(window->gedPath(), VFileWindow::Note::Gone);
  }
}

VFileWindow::VFileWindow(const char* fileName, const std::string& gedPath, VFileKind kind)
    : TGedWindow{finalcut::FString{}}, kind_{kind} {
  number = nextFileWindowNumber++;
  helpCtx = hcNoContext;
  setResizeable();
  placeWindow(this, GedRect{0, 0, desktopColumns(), desktopRows()}, 0);
  auto* v = standardScrollBar(finalcut::Orientation::Vertical);
  auto* h = standardScrollBar(finalcut::Orientation::Horizontal);
  viewer_ = std::make_unique<VFileViewer>(this, h, v, fileName, kind);
  viewer_->setGeometry(interior().getPos(), interior().getSize());
  retitle(gedPath);
}

void VFileWindow::retitle(const std::string& gedPath, Note note) {
  gedPath_ = gedPath;
  note_ = note;
  // A file that something else wrote may list another GEDCOM file: the title names none then.
  std::string title = reportTitle(viewer_->fileName(), note == Note::Rewritten ? std::string() : gedPath);
  if (note == Note::Gone) title += " (gone)";
  if (note == Note::Rewritten) title += " (written by another program)";
  setText(screenText(title));
  if (isShown()) redraw();
}

bool VFileWindow::handleCommand(int command) {
  if (!answers(command)) return false;
  splitFromTreeList(this, trees::reportLineXref(viewer_->markedText()));
  return true;
}

void VFileWindow::adjustSize() {
  TGedWindow::adjustSize();
  if (viewer_) viewer_->setGeometry(interior().getPos(), interior().getSize());
}

void growTo(finalcut::FWidget* window, int columns, int rows) {
  window->setSize(FSize{static_cast<size_t>(columns), static_cast<size_t>(rows)});
  keepInside(window);
}

void placeReport(finalcut::FWidget* window, GedRect classic) {
  const GedRect r = scaled(classic);
  growTo(window, r.bx - r.ax, r.by - r.ay);
  moveWindowTo(window, r.ax, r.ay);
}

std::string reportTitle(const std::string& report, const std::string& gedPath) {
  if (gedPath.empty()) return report;
  const size_t slash = gedPath.rfind('/');
  const std::string gedName = slash == std::string::npos ? gedPath : gedPath.substr(slash + 1);
  return report + (screenShows(U'\u2014') ? " \u2014 " : " - ") + gedName;
}

VFileWindow* reportWindow(const std::string& report) {
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return nullptr;
  const std::string wanted = canonical(report);
  for (auto* widget : *list)
    if (auto* window = dynamic_cast<VFileWindow*>(widget); window && canonical(window->viewer()->fileName()) == wanted)
      return window;
  return nullptr;
}

void reportWritten(const std::string& report, const std::string& gedPath) {
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return;
  const std::string written = canonical(report);
  for (auto* widget : *list) {
    auto* window = dynamic_cast<VFileWindow*>(widget);
    if (!window || canonical(window->viewer()->fileName()) != written) continue;
    window->viewer()->followOpenFile();
    window->viewer()->reload();
    window->retitle(gedPath);
  }
}

}  // namespace stirpex::app
