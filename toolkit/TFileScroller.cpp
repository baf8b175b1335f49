#include "toolkit/TFileScroller.h"

namespace {

// How long one piece of the scan between events may take.
constexpr std::chrono::milliseconds kScanSlice{8};

}  // namespace

bool TFileScroller::openLines(const std::string& path, uint64_t startOffset) {
  lines_ = std::make_unique<VFileLines>(path.c_str(), startOffset);
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->estimatedCount()));
  if (!lines_->scanned()) startWork();
  return lines_->valid();
}

int TFileScroller::lastLine() { return lines_ ? static_cast<int>(lines_->count(true)) : 0; }

bool TFileScroller::work() {
  if (!lines_) return false;
  const bool more = lines_->scanFor(kScanSlice);
  const int lines = static_cast<int>(lines_->estimatedCount());
  if (lines != limitY()) setLimit(limitX(), lines);
  return more;
}
