#include "trees/tree_input.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/screen.h"
#include "core/text.h"
#include "index/file_ops.h"
#include "index/hash_table.h"
#include "index/volumes.h"
#include "trees/tree_line.h"
#include "trees/tree_output.h"

namespace {

constexpr uint64_t kPageSize = 8192;
// Enough pages for the records on the current walk path to stay in hand.
constexpr size_t kPageCount = 16;

}  // namespace

bool treeSamePath(const char* a, const char* b) {
  std::error_code error;
  auto canonical = [&](const char* p) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(p, error), error);
  };
  return canonical(a) == canonical(b);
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
  for (int16_t v = 0; v < INT16_MAX && gedhash_volume_exists(gedFileName, v); ++v)
    if (treeSameFile(path, gedhash_volume_path(gedFileName, v).c_str())) return true;
  return false;
}

TreeInput::TreeInput(const char* path) : basePath_(path), pages_(kPageCount) {
  file_ = gedhash_fopen(path, "rb");
  if (file_) fd_ = fileno(file_);
  for (auto& page : pages_) page.bytes.resize(kPageSize);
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
    std::string path = gedhash_volume_path(basePath_, volume);
    if (!gedhash_volume_exists(basePath_, volume)) return -1;
    volumes_[at] = gedhash_fopen(path.c_str(), "rb");
    if (!volumes_[at]) fatalError(("Error opening " + path.substr(0, 182)).c_str());
  }
  return fileno(volumes_[at]);
}

int16_t TreeInput::volumeAfter(int16_t volume) {
  size_t at = static_cast<size_t>(volume + 1);
  if (at >= after_.size()) after_.resize(at + 1, INT32_MIN);
  if (after_[at] == INT32_MIN) {
    int32_t next = volume + 1;
    if (next <= INT16_MAX && gedhash_volume_is_base(basePath_, static_cast<int16_t>(next))) ++next;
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
  Page* oldest = &pages_[0];
  for (auto& page : pages_) {
    if (page.number == number) {
      page.lastUse = ++useClock_;
      return last_ = &page;
    }
    if (page.lastUse < oldest->lastUse) oldest = &page;
  }
  uint64_t start = number * kPageSize;  // pages never cross a volume's end (2^32 bytes apart)
  int fd = volumeDescriptor(treePlaceVolume(start));
  ssize_t got = fd >= 0 ? pread(fd, oldest->bytes.data(), kPageSize, treePlaceOffset(start)) : 0;
  if (got < 0) {
    int err = errno;
    int16_t volume = treePlaceVolume(start);
    treeFail("Error reading file\n", "reading", volume < 0 ? basePath_ : gedhash_volume_path(basePath_, volume), err);
  }
  oldest->number = number;
  oldest->length = got > 0 ? static_cast<size_t>(got) : 0;
  oldest->lastUse = ++useClock_;
  return last_ = oldest;
}

int TreeInput::peek() {
  while (true) {
    const Page* page = pageAt(pos_);
    uint64_t in = pos_ - page->number * kPageSize;
    if (in < page->length) return static_cast<unsigned char>(page->bytes[in]);
    // A short page is the end of its volume.
    if (!crossVolume()) return -1;
  }
}

bool TreeInput::atEnd() { return peek() < 0; }

size_t TreeInput::readLine(char* line) {
  piece_ = false;
  if (treePlaceOffset(pos_) > 0) {
    const Page* before = pageAt(pos_ - 1);
    uint64_t at = pos_ - 1 - before->number * kPageSize;
    piece_ = at < before->length && before->bytes[at] != '\n' && before->bytes[at] != '\r';
  }
  size_t n = 0;
  while (n < TREE_LINE_MAX) {
    const Page* page = pageAt(pos_);
    uint64_t in = pos_ - page->number * kPageSize;
    if (in >= page->length) {
      if (crossVolume()) continue;
      break;
    }
    const char* bytes = page->bytes.data() + in;
    size_t limit = std::min<size_t>(page->length - in, TREE_LINE_MAX - n);
    size_t i = 0;
    while (i < limit && bytes[i] != '\n' && bytes[i] != '\r') ++i;
    if (i == limit) {
      std::memcpy(line + n, bytes, i);
      n += i;
      pos_ += i;
      continue;
    }
    std::memcpy(line + n, bytes, i + 1);
    n += i + 1;
    pos_ += i + 1;
    if (bytes[i] == '\r' && n < TREE_LINE_MAX && peek() == '\n') {
      line[n++] = '\n';
      ++pos_;
    }
    break;
  }
  line[n] = '\0';
  peek();  // a position at a volume's end moves on to the next volume
  return n;
}

int TreeInput::physicalLineLevel(uint64_t offset, uint64_t* next) {
  uint64_t saved = pos_;
  pos_ = offset;
  int c = peek();
  while (ged_is_blank(static_cast<unsigned char>(c))) {
    ++pos_;
    c = peek();
  }
  int level = -1;
  while (c >= '0' && c <= '9') {
    level = (level < 0 ? 0 : level * 10) + (c - '0');
    if (level > 100000) level = 100000;
    ++pos_;
    c = peek();
  }
  while (c >= 0 && c != '\n' && c != '\r') {
    ++pos_;
    c = peek();
  }
  if (c >= 0) {
    ++pos_;
    if (c == '\r' && peek() == '\n') ++pos_;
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
