#include "toolkit/VFileLines.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace stirpex::toolkit {

namespace {

constexpr uint32_t kBlockLines = VLineIndex::kBlockLines;
// Bytes a block load reads at a time.
constexpr size_t kLoadChunk = size_t{64} << 10;
// Bytes read back from a far start offset to find the lines before it.
constexpr size_t kReadBack = size_t{VFileLines::kLinesBefore} * 1024;

// The line as shown: cut at its first carriage return, newline or end-of-file mark.
std::string shownText(const char* text, size_t len) {
  static constexpr char kCut[] = {'\r', '\n', 26};
  const char* end = std::find_first_of(text, text + len, std::begin(kCut), std::end(kCut));
  return std::string(text, end);
}

}  // namespace

VFileLines::VFileLines(const char* fileName, uint64_t startOffset, core::Reporter& reporter,
                       uint32_t maxLines)
    : fileName_{fileName}, reporter_{reporter} {
  index_ = VLineIndex::open(fileName_, maxLines);
  if (!index_) {
    reporter_.error("Invalid drive or directory");
    valid_ = false;
    return;
  }
  index_->scanToOffset(kOpenScanBytes);
  const bool far = !index_->scanned() && startOffset >= index_->scannedTo() + kFarOffset;
  if (startOffset != 0 && !(far && openFar(startOffset))) topLine = lineOfOffset(startOffset);
  checkOverflow();
}

bool VFileLines::openFar(uint64_t startOffset) {
  // The part starts on a line of its own kLinesBefore lines back, or on the first line that
  // starts within the bytes read back.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadBack, startOffset));
  std::vector<char> back(n);
  if (index_->read(startOffset - n, back.data(), n) != n) return false;
  size_t from = n;  // no line start found yet
  uint32_t seen = 0;
  for (size_t i = n; i-- > 0;) {
    if (back[i] != '\n') continue;
    from = i + 1;
    if (++seen > kLinesBefore) break;
  }
  if (from == n && (n == 0 || back[n - 1] != '\n')) return false;  // one line longer than all that was read
  far_ = VLineIndex::openFrom(fileName_, VFileLines::kMaxLines, startOffset - n + from);
  if (!far_) return false;
  // Numbered on from the part scanned, as many lines a byte as there.
  const uint64_t scanned = index_->scannedTo();
  const uint64_t before = index_->lines() + (far_->scanStart() - scanned) * index_->lines() / std::max<uint64_t>(scanned, 1);
  farFirst_ = static_cast<uint32_t>(std::min<uint64_t>(before, kMaxLines / 2));
  topLine = farFirst_ + lineAtOrAfter(true, startOffset);
  return true;
}

void VFileLines::settle() {
  if (!far_) return;
  const uint64_t from = far_->scanStart();
  dropFar();
  const uint32_t exact = lineAtOrAfter(false, from);  // the part starts on a line: its own number
  shift_ += static_cast<int64_t>(exact) - static_cast<int64_t>(farFirst_);
  checkOverflow();
}

void VFileLines::dropFar() {
  if (!far_) return;
  far_.reset();
  held_.erase(std::remove_if(held_.begin(), held_.end(), [](const VLineCollection& b) { return b.far; }),
              held_.end());
}

int64_t VFileLines::takeShift() { return std::exchange(shift_, 0); }

void VFileLines::checkOverflow() {
  if (overflowShown_ || !index_ || !index_->overflowed()) return;
  overflowShown_ = true;
  valid_ = false;
  reporter_.error("Too many lines in file ");
}

uint32_t VFileLines::count(bool all) {
  if (!all) {
    size_t held = 0;
    for (const VLineCollection& b : held_) held += b.items.size();
    return static_cast<uint32_t>(held);
  }
  if (!index_) return 0;
  settle();
  index_->scanAll();
  checkOverflow();
  return index_->lines();
}

uint32_t VFileLines::estimatedCount() const {
  if (!index_) return 0;
  if (!far_) return index_->estimatedLines();
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{farFirst_} + far_->estimatedLines(), kMaxLines));
}

bool VFileLines::scanFor(std::chrono::milliseconds budget) {
  if (!index_) return false;
  const bool more = index_->scanFor(budget);
  if (far_ && index_->scannedTo() > far_->scanStart()) settle();  // the scan came by: exact numbers
  checkOverflow();
  return more;
}

VFileLines::Place VFileLines::place(uint32_t i) {
  // Lines between the part scanned and the far part have no number yet: asking for one makes
  // them exact, and the line asked for is the one as far before the far part as it was.
  if (far_ && i < farFirst_ && i >= index_->lines()) {
    const int64_t before = shift_;
    settle();
    i = static_cast<uint32_t>(std::max<int64_t>(int64_t{i} + shift_ - before, 0));
  }
  if (far_ && i >= farFirst_) return {far_.get(), true, i - farFirst_};
  return {index_.get(), false, i};
}

bool VFileLines::has(uint32_t i) {
  if (!index_) return false;
  const Place p = place(i);
  if (p.line >= p.index->lines() && !p.index->scanned()) {
    p.index->scanToLine(p.line);
    checkOverflow();
  }
  return p.line < p.index->lines();
}

std::string VFileLines::at(uint32_t i) {
  if (!index_) return {};
  if (!has(i)) {
    if (far_ && i >= farFirst_ && far_->lines() > 0)
      i = farFirst_ + far_->lines() - 1;
    else if (!far_ && index_->lines() > 0)
      i = index_->lines() - 1;
    else
      return {};
  }
  const Place p = place(i);
  const VLineCollection& b = block(p.line / kBlockLines, p.far);
  const size_t local = p.line % kBlockLines;
  return local < b.items.size() ? b.items[local] : std::string();
}

uint32_t VFileLines::lineOfOffset(uint64_t offset) {
  if (!index_) return 0;
  settle();
  return lineAtOrAfter(false, offset);
}

uint32_t VFileLines::lineAtOrAfter(bool far, uint64_t offset) {
  VLineIndex& index = far ? *far_ : *index_;
  index.scanToOffset(offset);
  if (index.lines() == 0) return 0;
  const uint32_t k = index.blockOfOffset(offset);
  const VLineCollection& b = block(k, far);
  for (size_t j = 0; j < b.starts.size(); ++j)
    if (b.starts[j] >= offset) return k * kBlockLines + static_cast<uint32_t>(j);
  // Every line of the block starts before offset: the answer is the next line, if there is one.
  const uint32_t next = k * kBlockLines + static_cast<uint32_t>(b.items.size());
  index.scanToLine(next);
  return next < index.lines() ? next : index.lines() - 1;
}

const VLineCollection& VFileLines::block(uint32_t k, bool far) {
  VLineIndex& index = far ? *far_ : *index_;
  const uint32_t want = std::min(kBlockLines, index.lines() - k * kBlockLines);
  auto it = std::find_if(held_.begin(), held_.end(),
                         [&](const VLineCollection& b) { return b.block == k && b.far == far; });
  if (it != held_.end() && it->items.size() >= want) {
    std::rotate(it, it + 1, held_.end());  // now the most recently used
    return held_.back();
  }
  if (it != held_.end()) held_.erase(it);  // loaded while the scan was inside it: more lines now
  if (held_.size() >= kHeldBlocks) held_.erase(held_.begin());

  ++blockLoads_;
  VLineCollection b;
  b.block = k;
  b.far = far;
  std::vector<char> buffer(kLoadChunk);
  uint64_t at = index.blockStart(k);  // file offset of buffer[0]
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
      const size_t n = index.read(at + have, buffer.data() + have, buffer.size() - have);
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

}  // namespace stirpex::toolkit
