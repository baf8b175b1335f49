#include "toolkit/TFileScroller.h"

#include "toolkit/ged_screen_ui.h"

namespace stirpex::toolkit {

namespace {

// How long one piece of the scan between events may take.
constexpr std::chrono::milliseconds kScanSlice{8};

}  // namespace

bool TFileScroller::openLines(const std::string& path, uint64_t startOffset) {
  lines_ = std::make_unique<VFileLines>(path.c_str(), startOffset, programReporter());
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->estimatedCount()));
  if (!lines_->scanned()) startWork();
  return lines_->valid();
}

int TFileScroller::lastLine() {
  if (!lines_) return 0;
  const auto lines = static_cast<int>(lines_->count(true));
  lines_->takeShift();  // End goes to the exact last line, wherever the view stood
  return lines;
}

bool TFileScroller::work() {
  if (!lines_) return false;
  const bool more = lines_->scanFor(kScanSlice);
  followLines();
  return more;
}

void TFileScroller::followLines() {
  const int64_t shift = lines_->takeShift();
  const auto lines = static_cast<int>(lines_->estimatedCount());
  if (shift != 0) {
    renumber(static_cast<int>(shift), lines);
    if (isShown()) redraw();
  } else if (lines != limitY()) {
    setLimit(limitX(), lines);
  }
}

void TFileScroller::scrolled() {
  if (!lines_ || !lines_->provisional()) return;
  const auto top = static_cast<uint32_t>(deltaY());
  if (top >= lines_->provisionalFrom()) return;
  if (top < lines_->exactLines())
    lines_->dropFar();  // gone to the start of the file, say: those numbers are exact already
  else
    lines_->settle();  // moved up from the far lines to lines that have no number yet
  renumber(static_cast<int>(lines_->takeShift()), static_cast<int>(lines_->estimatedCount()));
}

}  // namespace stirpex::toolkit
