/*
 * Finds where lines start by scanning a file once and keeping one offset per block. scanChunk does
 * the work: it reads in behind the unfinished tail of the previous call, cuts whole lines and
 * moves the new tail to the front; the public scan calls differ only in when they stop calling it.
 * Until finish ends the scan, lineStart_ is the offset of the first uncounted line and buffer_
 * holds bufferHave_ bytes from there.
 */
#include "toolkit/VLineIndex.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace stirpex::toolkit {

namespace {

int64_t mtimeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The indexes open now, by path; an entry serves while its file is unchanged.
std::map<std::string, std::weak_ptr<VLineIndex>>& openIndexes() {
  static std::map<std::string, std::weak_ptr<VLineIndex>> indexes;
  return indexes;
}

}  // namespace

std::shared_ptr<VLineIndex> VLineIndex::open(const std::string& path, uint32_t maxLines) {
  auto& indexes = openIndexes();
  struct stat now {};
  const bool exists = ::stat(path.c_str(), &now) == 0;
  if (auto it = indexes.find(path); it != indexes.end()) {
    std::shared_ptr<VLineIndex> known = it->second.lock();
    if (known && exists && known->sameAs(now) && known->maxLines_ == maxLines) return known;
  }
  // Views of a changed file keep their old index; only later callers get the new one, which takes
  // over the map entry.
  std::shared_ptr<VLineIndex> index = make(path, maxLines, 0);
  if (index) indexes[path] = index;
  return index;
}

std::unique_ptr<VLineIndex> VLineIndex::openFrom(const std::string& path, uint32_t maxLines, uint64_t from) {
  return make(path, maxLines, from);
}

std::unique_ptr<VLineIndex> VLineIndex::make(const std::string& path, uint32_t maxLines, uint64_t from) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<VLineIndex>{new VLineIndex{path, fd, st, maxLines, from}};
}

VLineIndex::VLineIndex(std::string path, int fd, const struct stat& st, uint32_t maxLines, uint64_t from)
    : path_{std::move(path)},
      fd_{fd},
      dev_{st.st_dev},
      ino_{st.st_ino},
      size_{static_cast<uint64_t>(st.st_size)},
      mtimeNs_{mtimeNs(st)},
      maxLines_{maxLines},
      base_{from},
      lineStart_{from} {
  // Room for a full read behind the carried tail, so that tail must not exceed kLineChars + 1
  // bytes.
  buffer_.resize(kScanChunk + kLineChars + 1);
}

VLineIndex::~VLineIndex() {
  ::close(fd_);
  auto& indexes = openIndexes();
  // The entry may already belong to a newer index of the same path, so only an expired one goes.
  if (auto it = indexes.find(path_); it != indexes.end() && it->second.expired()) indexes.erase(it);
}

size_t VLineIndex::read(uint64_t offset, char* buffer, size_t len) const {
  size_t got = 0;
  while (got < len) {
    const ssize_t n = ::pread(fd_, buffer + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool VLineIndex::scanChunk() {
  if (done_) return false;
  if (!eof_) {
    const size_t n = read(lineStart_ + bufferHave_, buffer_.data() + bufferHave_, kScanChunk);
    // read also gives 0 on an error, so a failing read ends the scan just as the end of the file
    // does.
    if (n == 0) eof_ = true;
    bufferHave_ += n;
  }
  const char* data = buffer_.data();
  size_t pos = 0;
  for (;;) {
    const VLineSpan span = splitLine(data + pos, bufferHave_ - pos, eof_);
    if (span.taken == 0) break;
    // Tested only once another line is found: with maxLines_ 3, a three-line file ends normally,
    // while a fourth line sets overflowed_ and stays uncounted.
    if (lines_ == maxLines_) {
      overflowed_ = true;
      break;
    }
    if (lines_ % kBlockLines == 0) blockStart_.push_back(lineStart_ + pos);
    ++lines_;
    pos += span.taken;
  }
  lineStart_ += pos;
  bufferHave_ -= pos;
  // Has to come before finish, which frees the buffer.
  std::memmove(buffer_.data(), data + pos, bufferHave_);
  if (overflowed_ || (eof_ && bufferHave_ == 0)) finish();
  return !done_;
}

void VLineIndex::finish() {
  done_ = true;
  bufferHave_ = 0;
  std::vector<char>().swap(buffer_);
  blockStart_.shrink_to_fit();
}

bool VLineIndex::scanFor(std::chrono::milliseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  // The clock is read after each chunk, so even a zero budget makes progress.
  while (scanChunk())
    if (std::chrono::steady_clock::now() >= until) break;
  return !done_;
}

void VLineIndex::scanToLine(uint32_t i) {
  while (lines_ <= i && scanChunk()) {
  }
}

void VLineIndex::scanToOffset(uint64_t offset) {
  while (lineStart_ <= offset && scanChunk()) {
  }
}

void VLineIndex::scanAll() {
  while (scanChunk()) {
  }
}

uint32_t VLineIndex::estimatedLines() const {
  if (done_) return lines_;
  uint64_t guess;
  const uint64_t scanned = lineStart_ - base_;
  // The max keeps the unsigned difference from wrapping when the file has grown past size_. With
  // 1,000,000 of 10,000,000 bytes scanned and 20,000 lines counted, the guess is 20,000 + 180,000
  // = 200,000, then capped at maxLines_.
  const uint64_t left = std::max(size_, lineStart_) - lineStart_;
  if (lines_ == 0 || scanned == 0)
    guess = left / 32 + 1;  // nothing counted yet: a line of about 32 bytes
  else
    guess = lines_ + left * lines_ / scanned;
  return static_cast<uint32_t>(std::clamp<uint64_t>(guess, lines_, maxLines_));
}

uint32_t VLineIndex::blockOfOffset(uint64_t offset) const {
  // With blocks at 0, 30000 and 61000, offset 30000 finds index 2 and so gives block 1.
  auto it = std::upper_bound(blockStart_.begin(), blockStart_.end(), offset);
  return it == blockStart_.begin() ? 0 : static_cast<uint32_t>(it - blockStart_.begin() - 1);
}

bool VLineIndex::sameAs(const struct stat& st) const {
  return st.st_dev == dev_ && st.st_ino == ino_ && static_cast<uint64_t>(st.st_size) == size_ &&
         mtimeNs(st) == mtimeNs_;
}

bool VLineIndex::changedOnDisk() const {
  struct stat now {};
  return ::stat(path_.c_str(), &now) != 0 || !sameAs(now);
}

}  // namespace stirpex::toolkit
