#include "toolkit/VFileLines.h"

#include <algorithm>
#include <cstring>

#include "core/screen.h"

namespace {

constexpr uint32_t kBlockLines = VLineIndex::kBlockLines;
// Bytes a block load reads at a time.
constexpr size_t kLoadChunk = size_t{64} << 10;

// The line as shown: cut at its first carriage return, newline or end-of-file mark.
std::string shownText(const char* text, size_t len) {
  static constexpr char kCut[] = {'\r', '\n', 26};
  const char* end = std::find_first_of(text, text + len, std::begin(kCut), std::end(kCut));
  return std::string(text, end);
}

}  // namespace

VFileLines::VFileLines(const char* fileName, uint64_t startOffset, uint32_t maxLines) : fileName_{fileName} {
  index_ = VLineIndex::open(fileName_, maxLines);
  if (!index_) {
    ged_screen().errorMessage("Invalid drive or directory", true);
    valid_ = false;
    return;
  }
  index_->scanToOffset(kOpenScanBytes);
  topLine = startOffset == 0 ? 0 : lineOfOffset(startOffset);
  checkOverflow();
}

void VFileLines::checkOverflow() {
  if (overflowShown_ || !index_ || !index_->overflowed()) return;
  overflowShown_ = true;
  valid_ = false;
  ged_screen().errorMessage("Too many lines in file ", true);
}

uint32_t VFileLines::count(bool all) {
  if (!all) {
    size_t held = 0;
    for (const VLineCollection& b : held_) held += b.items.size();
    return static_cast<uint32_t>(held);
  }
  if (!index_) return 0;
  index_->scanAll();
  checkOverflow();
  return index_->lines();
}

bool VFileLines::scanFor(std::chrono::milliseconds budget) {
  if (!index_) return false;
  const bool more = index_->scanFor(budget);
  checkOverflow();
  return more;
}

bool VFileLines::has(uint32_t i) {
  if (!index_) return false;
  if (i >= index_->lines() && !index_->scanned()) {
    index_->scanToLine(i);
    checkOverflow();
  }
  return i < index_->lines();
}

std::string VFileLines::at(uint32_t i) {
  if (!has(i)) {
    if (!index_ || index_->lines() == 0) return {};
    i = index_->lines() - 1;
  }
  const VLineCollection& b = block(i / kBlockLines);
  const size_t local = i % kBlockLines;
  return local < b.items.size() ? b.items[local] : std::string();
}

uint32_t VFileLines::lineOfOffset(uint64_t offset) {
  if (!index_) return 0;
  index_->scanToOffset(offset);
  if (index_->lines() == 0) return 0;
  const uint32_t k = index_->blockOfOffset(offset);
  const VLineCollection& b = block(k);
  for (size_t j = 0; j < b.starts.size(); ++j)
    if (b.starts[j] >= offset) return k * kBlockLines + static_cast<uint32_t>(j);
  // Every line of the block starts before offset: the answer is the next line, if there is one.
  const uint32_t next = k * kBlockLines + static_cast<uint32_t>(b.items.size());
  return has(next) ? next : index_->lines() - 1;
}

const VLineCollection& VFileLines::block(uint32_t k) {
  const uint32_t want = std::min(kBlockLines, index_->lines() - k * kBlockLines);
  auto it = std::find_if(held_.begin(), held_.end(), [&](const VLineCollection& b) { return b.block == k; });
  if (it != held_.end() && it->items.size() >= want) {
    std::rotate(it, it + 1, held_.end());  // now the most recently used
    return held_.back();
  }
  if (it != held_.end()) held_.erase(it);  // loaded while the scan was inside it: more lines now
  if (held_.size() >= kHeldBlocks) held_.erase(held_.begin());

  ++blockLoads_;
  VLineCollection b;
  b.block = k;
  std::vector<char> buffer(kLoadChunk);
  uint64_t at = index_->blockStart(k);  // file offset of buffer[0]
  size_t have = 0;
  size_t pos = 0;
  bool eof = false;
  while (b.items.size() < want) {
    const VLineSpan span = VLineIndex::splitLine(buffer.data() + pos, have - pos, eof);
    if (span.taken == 0) {
      if (eof) break;
      std::memmove(buffer.data(), buffer.data() + pos, have - pos);
      have -= pos;
      at += pos;
      pos = 0;
      const size_t n = index_->read(at + have, buffer.data() + have, buffer.size() - have);
      if (n == 0) eof = true;
      have += n;
      continue;
    }
    b.starts.push_back(at + pos);
    b.items.push_back(shownText(buffer.data() + pos, span.text));
    pos += span.taken;
  }
  // A file cut short since it was scanned: the lines it no longer has show empty.
  while (b.items.size() < want) {
    b.starts.push_back(at + pos);
    b.items.emplace_back();
  }
  held_.push_back(std::move(b));
  return held_.back();
}
