#include "core/reporter.h"

#include <algorithm>

#include "core/cleanup.h"

namespace stirpex::core {

std::string progressText(uint64_t done, uint64_t total) {
  if (total == 0) return std::to_string(done) + (done == 1 ? " record" : " records");
  uint64_t percent = done >= total ? 100 : done * 100 / total;
  return std::to_string(percent) + "%";
}

void Reporter::warning(const std::string& text) {
  if (operations_.empty()) return showWarning(text, 1);
  std::vector<Seen>& seen = operations_.back().seen;
  for (Seen& s : seen)
    if (s.text == text) return void(++s.count);
  seen.push_back({text, 1});
  if (!holdsWarnings()) showWarning(text, 1);
}

bool Reporter::firstTime(std::string_view kind) {
  if (operations_.empty()) return true;
  std::vector<std::string>& kinds = operations_.back().kinds;
  if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return false;
  kinds.emplace_back(kind);
  return true;
}

void Reporter::showHeld(Running& operation) {
  if (!holdsWarnings()) return;
  for (; operation.shown < operation.seen.size(); ++operation.shown)
    showWarning(operation.seen[operation.shown].text, operation.seen[operation.shown].count);
}

void Reporter::tick() {
  if (!boxes_.empty() && boxes_.back()) boxes_.back()->tick();
}

void Reporter::progress(uint64_t done, uint64_t total) {
  if (boxes_.empty() || !boxes_.back()) return;
  if (run_) {
    // A job counts its records from 0, and goes over them again as a share once collected.
    if (run_->counts) run_->job = std::max(run_->job, done);
    done = run_->before + run_->job;
    total = 0;
  }
  boxes_.back()->progress(done, total);
  boxes_.back()->tick();
}

Reporter::Operation::Operation(Reporter& reporter) : reporter_(reporter) {
  reporter_.operations_.push_back(Running{this, {}, 0, {}});
}

Reporter::Operation::~Operation() {
  // Operations end in the reverse order of their start but for one an object owns (the
  // viewing of a file), which may end while an operation started after it still runs.
  auto& operations = reporter_.operations_;
  auto own = std::find_if(operations.begin(), operations.end(), [this](const Running& r) { return r.owner == this; });
  reporter_.showHeld(*own);
  operations.erase(own);
}

Reporter::Status::Status(Reporter& reporter, const char* text, const char* title, Count count)
    : reporter_(reporter), joined_(reporter.run_ != nullptr) {
  beginJob();
  if (joined_) {
    outerCounts_ = reporter_.run_->counts;
    reporter_.run_->counts = outerCounts_ && count == Count::Records;
    return;
  }
  std::unique_ptr<StatusBox> box = reporter_.openStatus(text, title);
  box_ = box.get();
  reporter_.boxes_.push_back(std::move(box));
}

Reporter::Status::~Status() {
  endJob();
  if (joined_) {
    Tally& run = *reporter_.run_;
    run.before += run.job;
    run.job = 0;
    run.counts = outerCounts_;
    return;
  }
  auto& boxes = reporter_.boxes_;
  // Statuses end in the reverse order of their making; a null one is any null entry.
  for (size_t i = boxes.size(); i-- > 0;)
    if (boxes[i].get() == box_) {
      boxes.erase(boxes.begin() + static_cast<long>(i));
      return;
    }
}

Reporter::Run::Run(Reporter& reporter, const char* text, const char* title)
    : reporter_(reporter), status_(reporter, text, title), owns_(!reporter.run_) {
  if (owns_) reporter_.run_ = std::make_unique<Tally>();
}

Reporter::Run::~Run() {
  if (owns_) reporter_.run_.reset();
}

}  // namespace stirpex::core
