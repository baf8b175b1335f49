#include "trees/tree_input.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>

#include "core/errors.h"
#include "core/line_scan.h"
#include "core/short_copy.h"
#include "core/text.h"
#include "index/file_ops.h"
#include "index/file_ops.h"
#include "index/volumes.h"
#include "trees/large_buffer.h"
#include "trees/tree_line.h"
#include "trees/tree_output.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

constexpr uint64_t kPageSize = TREE_INPUT_PAGE_SIZE;
// Bytes a line read across pages is first looked for in.
constexpr size_t kFirstLook = 512;

}  // namespace

bool treeSamePath(const char* a, const char* b) {
  namespace fs = std::filesystem;
  // A path that cannot be resolved (a working folder too long to name) is compared as
  // written: failing to resolve both must not make two names one.
  auto canonical = [](const char* p, bool* ok) {
    std::error_code error;
    fs::path absolute = fs::absolute(p, error);
    fs::path resolved = error ? fs::path() : fs::weakly_canonical(absolute, error);
    *ok = !error;
    return error ? fs::path(p).lexically_normal() : resolved;
  };
  bool okA, okB;
  fs::path pathA = canonical(a, &okA), pathB = canonical(b, &okB);
  if (okA != okB) return false;
  return pathA == pathB;
}

bool treeSameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The directory part of path ("." for none) and the name's stem (up to its last dot).
void splitName(const std::string& path, std::string* dir, std::string* stem, std::string* ext) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  bool split = dot != std::string::npos && dot != 0;
  *stem = split ? file.substr(0, dot) : file;
  *ext = split ? file.substr(dot + 1) : "";
}

// True for a volume's extension: G and two or more digits, any case.
bool volumeExtension(const std::string& ext) {
  if (ext.size() < 3 || (ext[0] != 'G' && ext[0] != 'g')) return false;
  return ext.find_first_not_of("0123456789", 1) == std::string::npos;
}

}  // namespace

bool treeIsVolumeOf(const char* path, const char* gedFileName) {
  std::string dir, stem, ext, baseDir, baseStem, baseExt;
  splitName(path, &dir, &stem, &ext);
  splitName(gedFileName, &baseDir, &baseStem, &baseExt);
  if (volumeExtension(ext) && strcasecmp(stem.c_str(), baseStem.c_str()) == 0 &&
      treeSamePath(dir.c_str(), baseDir.c_str()))
    return true;
  for (int16_t v = 0; v < INT16_MAX && volumeExists(gedFileName, v); ++v)
    if (treeSameFile(path, volumeFilePath(gedFileName, v).c_str())) return true;
  return false;
}

TreeInput::TreeInput(const char* path, size_t pages)
    : basePath_(path), pages_(std::max(pages, TREE_INPUT_READ_PAGES)) {
  file_ = openIndexFile(path, "rb");
  if (file_) fd_ = fileno(file_);
  opened_ = core::fileIdentity(fd_);
  bytes_ = treeLargeBuffer(pages_.size() * kPageSize);
}

TreeInput::~TreeInput() {
  if (file_) std::fclose(file_);
  for (FILE* volume : volumes_)
    if (volume) std::fclose(volume);
}

int TreeInput::volumeDescriptor(int16_t volume) {
  if (volume < 0) return fd_;
  if (fd_ < 0) return -1;
  size_t at = static_cast<size_t>(volume);
  if (at >= volumes_.size()) volumes_.resize(at + 1, nullptr);
  if (!volumes_[at]) {
    std::string path = volumeFilePath(basePath_, volume);
    if (!volumeExists(basePath_, volume)) return -1;
    volumes_[at] = openIndexFile(path.c_str(), "rb");
    if (!volumes_[at]) throw core::Error("Error opening " + path.substr(0, 182));
  }
  return fileno(volumes_[at]);
}

int16_t TreeInput::volumeAfter(int16_t volume) {
  size_t at = static_cast<size_t>(volume + 1);
  if (at >= after_.size()) after_.resize(at + 1, INT32_MIN);
  if (after_[at] == INT32_MIN) {
    int32_t next = volume + 1;
    if (next <= INT16_MAX && volumeIsBase(basePath_, static_cast<int16_t>(next))) ++next;
    bool there = next <= INT16_MAX && volumeDescriptor(static_cast<int16_t>(next)) >= 0;
    after_[at] = there ? next : INT16_MIN;
  }
  return static_cast<int16_t>(after_[at]);
}

bool TreeInput::crossVolume() {
  if (fd_ < 0) return false;
  int16_t next = volumeAfter(treePlaceVolume(pos_));
  if (next == INT16_MIN) return false;
  pos_ = treePlace(next, 0);
  return true;
}

const TreeInput::Page* TreeInput::pageAt(uint64_t offset) {
  uint64_t number = offset / kPageSize;
  if (last_ && last_->number == number) return last_;
  Page* page = &pages_[slotOf(number)];
  if (page->number == number) return last_ = page;
  // The pages after it come in the same read, into the slots after its own: a walk reads on
  // where it is far more often than it jumps, and one read of many pages costs little more
  // than one of a page.
  size_t slot = static_cast<size_t>(page - pages_.data());
  size_t run = 1;
  while (run < TREE_INPUT_READ_PAGES && slot + run < pages_.size() && slotOf(number + run) == slot + run) ++run;
  uint64_t start = number * kPageSize;  // pages never cross a volume's end (2^48 bytes apart)
  int fd = volumeDescriptor(treePlaceVolume(start));
  char* bytes = bytes_.get() + slot * kPageSize;
  ssize_t got = 0;
  if (fd >= 0) {
    do {
      got = pread(fd, bytes, run * kPageSize, static_cast<off_t>(treePlaceOffset(start)));
    } while (got < 0 && errno == EINTR);
  }
  if (got < 0 && quiet_) {
    failed_ = true;
    got = 0;
  }
  if (got < 0) {
    int err = errno;
    int16_t volume = treePlaceVolume(start);
    treeFail("Error reading file\n", "reading", volume < 0 ? basePath_ : volumeFilePath(basePath_, volume), err);
  }
  size_t length = static_cast<size_t>(got);
  // The base file ends where it ended when opened, or it was cut or grown under the job.
  bool cut = length < run * kPageSize && start + length != opened_->size;
  if (opened_ && treePlaceVolume(start) < 0 && (cut || start + length > opened_->size)) {
    if (!quiet_) throw core::sourceChangedError(basePath_);
    failed_ = true;
  }
  page->number = number;
  page->length = std::min<size_t>(length, kPageSize);
  // A following page is kept only when read whole; its slot's bytes are new either way.
  for (size_t i = 1; i < run; ++i) {
    bool whole = length >= (i + 1) * kPageSize;
    pages_[slot + i].number = whole ? number + i : UINT64_MAX;
    pages_[slot + i].length = whole ? kPageSize : 0;
  }
  return last_ = page;
}

int TreeInput::peek() {
  while (true) {
    const Page* page = pageAt(pos_);
    uint64_t in = pos_ - page->number * kPageSize;
    if (in < page->length) return static_cast<unsigned char>(pageBytes(page)[in]);
    // A short page is the end of its volume.
    if (!crossVolume()) return -1;
  }
}

bool TreeInput::atEnd() { return peek() < 0; }

void TreeInput::checkUnchanged() const { core::checkUnchanged(basePath_, opened_); }

uint64_t TreeInput::lineStart(uint64_t place) {
  while (treePlaceOffset(place) > 0) {
    const Page* page = pageAt(place - 1);
    uint64_t at = place - 1 - page->number * kPageSize;
    if (at >= page->length || !isBlank(static_cast<unsigned char>(pageBytes(page)[at]))) break;
    --place;
  }
  return place;
}

size_t TreeInput::lineInPage(const char** text) {
  const Page* page = pageAt(pos_);
  uint64_t in = pos_ - page->number * kPageSize;
  if (in == 0 || in >= page->length) return 0;
  const char* bytes = pageBytes(page);
  size_t avail = page->length - in;
  core::LineSpan span = core::cutLine(bytes + in, avail, false, TREE_LINE_RULE);
  // A line that reaches the page's end may go on in the next page (or a CR have its LF
  // there), and the end of a page may be the end of a volume: those go the general way.
  if (span.taken == 0 || span.taken >= avail) return 0;
  piece_ = !core::isLineEnd(bytes[in - 1]);
  *text = bytes + in;
  pos_ += span.taken;
  return span.taken;
}

size_t TreeInput::readLine(char* line) {
  const char* text;
  if (size_t length = lineInPage(&text)) {
    copyShort(line, text, length);
    line[length] = '\0';
    return length;
  }
  return readLineAcross(line);
}

size_t TreeInput::readLineAcross(char* line) {
  piece_ = false;
  if (treePlaceOffset(pos_) > 0) {
    const Page* before = pageAt(pos_ - 1);
    uint64_t at = pos_ - 1 - before->number * kPageSize;
    piece_ = at < before->length && !core::isLineEnd(pageBytes(before)[at]);
  }
  // The bytes a line can take, across pages and volumes, are enough to cut it by the rule;
  // fewer are the end of the file. Most lines are short: a first look of a few hundred bytes
  // cuts them, and only a line that runs on past it is read further.
  uint64_t start = pos_;
  size_t got = 0;
  core::LineSpan span{0, 0};
  for (size_t want = std::min(kFirstLook, TREE_LINE_MAX); span.taken == 0; want = std::min(want * 8, TREE_LINE_MAX)) {
    got += take(line + got, want - got);
    bool eof = got < want;
    span = core::cutLine(line, got, eof, TREE_LINE_RULE);
    if (eof || got == TREE_LINE_MAX) break;
  }
  pos_ = start;
  take(nullptr, span.taken);
  line[span.taken] = '\0';
  peek();  // a position at a volume's end moves on to the next volume
  return span.taken;
}

size_t TreeInput::viewLine(char* line, const char** text) {
  if (size_t length = lineInPage(text)) return length;
  *text = line;
  return readLineAcross(line);
}

size_t TreeInput::take(char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const Page* page = pageAt(pos_);
    uint64_t in = pos_ - page->number * kPageSize;
    if (in >= page->length) {
      if (crossVolume()) continue;
      break;
    }
    size_t step = std::min<size_t>(page->length - in, n - got);
    if (out) std::memcpy(out + got, pageBytes(page) + in, step);
    got += step;
    pos_ += step;
  }
  return got;
}

int TreeInput::physicalLineLevel(uint64_t offset, uint64_t* next) {
  uint64_t saved = pos_;
  pos_ = offset;
  int c = peek();
  while (isBlank(static_cast<unsigned char>(c))) {
    ++pos_;
    c = peek();
  }
  int level = -1;
  while (core::isLevelDigit(c)) {
    level = core::addLevelDigit(level < 0 ? 0 : level, c, 100000);
    ++pos_;
    c = peek();
  }
  while (c >= 0 && !core::isLineEnd(c)) {
    ++pos_;
    c = peek();
  }
  if (c >= 0) {
    ++pos_;
    if (c == '\r' && core::endsPair(c, peek())) ++pos_;
  }
  *next = pos_;
  pos_ = saved;
  return level;
}

void TreeInput::skipRecordPart() {
  uint64_t next = 0;
  int level = physicalLineLevel(pos_, &next);
  uint64_t end = next;  // end of what is skipped so far
  uint64_t probe = next;
  while (true) {
    pos_ = probe;
    if (atEnd()) break;
    int lineLevel = physicalLineLevel(probe, &next);
    if (lineLevel >= 0 && lineLevel <= level) break;
    // Lines without a level number go with the part only when a deeper line follows.
    if (lineLevel > level) end = next;
    probe = next;
  }
  pos_ = end;
  peek();
}

}  // namespace stirpex::trees
