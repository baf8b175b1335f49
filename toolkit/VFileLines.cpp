#include "toolkit/VFileLines.h"

#include <cstring>

#include "core/screen.h"

namespace {

constexpr char kEndOfFile = 26;

// Reads one line of at most maxChars characters into line (without its newline);
// returns the bytes consumed, newline included, or 0 at the end of the file.
size_t readLine(FILE* f, int maxChars, std::string* line) {
  line->clear();
  size_t used = 0;
  int c;
  while (static_cast<int>(line->size()) < maxChars && (c = std::fgetc(f)) != EOF) {
    ++used;
    if (c == '\n') return used;
    line->push_back(static_cast<char>(c));
  }
  // A full line consumes a newline that follows it at once, as a line reader would.
  if (static_cast<int>(line->size()) == maxChars) {
    c = std::fgetc(f);
    if (c == '\n')
      ++used;
    else if (c != EOF)
      std::ungetc(c, f);
  }
  return used;
}

// The line as shown: cut at its first carriage return, newline or end-of-file mark.
void cutControls(std::string* line) {
  size_t cut = line->find_first_of(std::string("\r\n\x1a", 3));
  if (cut != std::string::npos) line->resize(cut);
}

}  // namespace

VLineCollection::VLineCollection(int capacity) {
  if (capacity > 0) items_.reserve(static_cast<size_t>(capacity));
}

VFileLines::VFileLines(int capacity, const char* fileName, int blockSize, uint32_t startOffset)
    : VLineCollection{capacity},
      blockSize_{blockSize > kMinBlockSize ? blockSize : kMinBlockSize},
      fileName_{fileName} {
  blockIndex_.reserve(50);
  stream_.reset(std::fopen(fileName, "rb"));
  if (!stream_ || !scan(startOffset)) {
    ged_screen().errorMessage("Invalid drive or directory", true);
    valid_ = false;
    return;
  }
  if (total_ > kMaxLines) {
    ged_screen().errorMessage("Too many lines in file ", true);
    valid_ = false;
  }
  loadBlock(currentBlock_);
  setBounds();
}

bool VFileLines::scan(uint32_t startOffset) {
  FILE* f = std::fopen(fileName_, "rb");
  if (!f) return false;
  blockIndex_.push_back(0);
  blockOffset_.push_back(0);
  uint32_t offset = 0;
  uint32_t block = 0;
  bool topFound = false;
  std::string line;
  size_t used;
  while ((used = readLine(f, kLineChars, &line)) > 0) {
    ++total_;
    const uint32_t start = offset;
    offset += static_cast<uint32_t>(used);
    const uint32_t quotient = offset / static_cast<uint32_t>(blockSize_);
    if (quotient != block) {
      blockIndex_.push_back(total_);
      blockOffset_.push_back(offset);
    }
    if (!topFound && start >= startOffset) {
      topFound = true;
      topLine = total_ - 1;
      currentBlock_ = start / static_cast<uint32_t>(blockSize_);
    }
    block = quotient;
  }
  std::fclose(f);
  if (currentBlock_ >= blockIndex_.size()) currentBlock_ = static_cast<uint32_t>(blockIndex_.size() - 1);
  return true;
}

void VFileLines::loadBlock(uint32_t k) {
  ++blockLoads_;
  // The scan noted where the block's first line starts, so a line begun in the
  // block before (even one taken as several) is never read twice.
  std::clearerr(stream_.get());
  if (k >= blockOffset_.size() || std::fseek(stream_.get(), static_cast<long>(blockOffset_[k]), SEEK_SET) != 0) return;
  std::string line;
  long bytes = 0;
  size_t used;
  while ((used = readLine(stream_.get(), kLineChars, &line)) > 0) {
    bytes += static_cast<long>(used);
    cutControls(&line);
    append(line);
    if (bytes > blockSize_) break;
  }
}

void VFileLines::setBounds() {
  firstLine_ = blockIndex_.empty() ? 0 : blockIndex_[currentBlock_];
  nextFirstLine_ = currentBlock_ + 1 < blockIndex_.size() ? blockIndex_[currentBlock_ + 1] : 0;
}

const std::string& VFileLines::at(uint32_t i) {
  if (total_ == 0 || blockIndex_.empty()) return empty_;
  if (i >= total_) i = total_ - 1;
  if (i < firstLine_ || (nextFirstLine_ != 0 && i >= nextFirstLine_)) {
    if (i >= firstLine_) {
      while (currentBlock_ + 1 < blockIndex_.size() && blockIndex_[currentBlock_ + 1] <= i) ++currentBlock_;
    } else {
      while (currentBlock_ > 0 && blockIndex_[currentBlock_] > i) --currentBlock_;
    }
    setBounds();
    freeAll();
    loadBlock(currentBlock_);
  }
  const uint32_t local = i - firstLine_;
  if (local >= size()) return size() ? item(size() - 1) : empty_;
  return item(local);
}
