#include "index/xref_disk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/byte_order.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/fnv_hash.h"
#include "core/screen.h"
#include "index/file_ops.h"
#include "index/hash_table.h"
#include "index/xref_map.h"

namespace {

constexpr int16_t kErrRead = 402;
constexpr int16_t kErrWrite = 408;

constexpr size_t kHashAt = 0, kPlaceAt = 8, kSequenceAt = 16, kLengthAt = 20, kKeyAt = 21;
static_assert(kKeyAt + GED_XREF_DISK_KEY == GED_XREF_DISK_RECORD);

uint64_t hashOf(const void* key, size_t length) { return ged_xref_hash(key, length); }

void putHash(uint8_t* p, uint64_t h) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(h >> (56 - 8 * i));
}
uint64_t getHash(const uint8_t* p) {
  uint64_t h = 0;
  for (int i = 0; i < 8; ++i) h = (h << 8) | p[i];
  return h;
}

bool sameKey(const uint8_t* record, const void* key, size_t length) {
  return record[kLengthAt] == length && std::memcmp(record + kKeyAt, key, length) == 0;
}

// A failed step on a file of the index: its answers would be wrong, so the program ends.
[[noreturn]] void fail(int16_t code) {
  ged_error(code, nullptr);
  fatalError(gedhash_failure_text(code));
  std::abort();
}

// Reads (or writes) all n bytes at at; a step that fails ends the program.
void transfer(int fd, uint8_t* bytes, size_t n, uint64_t at, bool write) {
  while (n > 0) {
    ssize_t done = write ? ::pwrite(fd, bytes, n, static_cast<off_t>(at))
                         : ::pread(fd, bytes, n, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) fail(write ? kErrWrite : kErrRead);
    bytes += done;
    n -= static_cast<size_t>(done);
    at += static_cast<uint64_t>(done);
  }
}

void writeAll(int fd, const uint8_t* bytes, size_t n, uint64_t at) {
  transfer(fd, const_cast<uint8_t*>(bytes), n, at, true);
}
void readAll(int fd, uint8_t* bytes, size_t n, uint64_t at) { transfer(fd, bytes, n, at, false); }

// A record of a partition in the sort: its hash and its place among the partition's records.
struct Sorted {
  uint64_t hash;
  uint32_t index;
};

// Sorts by hash, stably, a byte at a time from the lowest (the top byte is the partition's).
void radixSortByHash(std::vector<Sorted>& items, std::vector<Sorted>& scratch) {
  scratch.resize(items.size());
  for (int shift = 0; shift < 56; shift += 8) {
    size_t counts[257] = {};
    for (const Sorted& s : items) ++counts[((s.hash >> shift) & 0xFF) + 1];
    if (counts[((items.empty() ? 0 : items[0].hash >> shift) & 0xFF) + 1] == items.size()) continue;
    for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
    for (const Sorted& s : items) scratch[counts[(s.hash >> shift) & 0xFF]++] = s;
    items.swap(scratch);
  }
}

}  // namespace

GedXrefDisk::~GedXrefDisk() { removeFiles(); }

void GedXrefDisk::removeFiles() {
  for (auto [fd, path] : {std::pair{&spill_, &spillPath_}, std::pair{&sorted_, &sortedPath_}}) {
    if (*fd < 0) continue;
    ::close(*fd);
    ::unlink(path->c_str());
    ged_temp_untrack(*path);
    *fd = -1;
    path->clear();
  }
}

int GedXrefDisk::makeFile(std::string* path) {
  int fd = gedhash_create_temp(path);
  if (fd < 0) fatalError(gedhash_failure_text(kErrWrite));
  return fd;
}

bool GedXrefDisk::addHashed(const void* key, size_t length, uint64_t place, uint64_t h) {
  if (parts_.empty()) {
    // No file can be made here (409, reported): the caller keeps the keys elsewhere.
    if (spill_ < 0 && (spill_ = gedhash_create_temp(&spillPath_)) < 0) return false;
    parts_.resize(GED_XREF_DISK_PARTS);
  }
  Partition& part = parts_[h >> 56];
  if (part.pending.capacity() == 0) part.pending.reserve(GED_XREF_DISK_CHUNK * GED_XREF_DISK_RECORD);
  size_t at = part.pending.size();
  part.pending.resize(at + GED_XREF_DISK_RECORD);
  uint8_t* record = part.pending.data() + at;
  putHash(record + kHashAt, h);
  ged_put64(record + kPlaceAt, place);
  ged_put32(record + kSequenceAt, sequence_++);
  record[kLengthAt] = static_cast<uint8_t>(length);
  std::memcpy(record + kKeyAt, key, length);
  std::memset(record + kKeyAt + length, 0, GED_XREF_DISK_KEY - length);
  if (part.pending.size() >= GED_XREF_DISK_CHUNK * GED_XREF_DISK_RECORD) {
    writeAll(spill_, part.pending.data(), part.pending.size(), spillLength_);
    part.chunks.push_back(spillLength_);
    spillLength_ += part.pending.size();
    part.pending.clear();
  }
  ++count_;
  return true;
}

void GedXrefDisk::seal(GedXrefMap* map, const std::function<void()>& duplicate) {
  if (sealed_) return;
  sealed_ = true;
  if (parts_.empty()) return;
  sorted_ = makeFile(&sortedPath_);
  constexpr size_t kChunkBytes = GED_XREF_DISK_CHUNK * GED_XREF_DISK_RECORD;
  // Pages go to the file kPagesPerWrite at a time.
  constexpr size_t kPagesPerWrite = 64;
  std::vector<uint8_t> records, pages(kPagesPerWrite * GED_XREF_DISK_PAGE, 0);
  std::vector<Sorted> order, scratch;
  size_t inPage = 0, pagesHeld = 0;  // records in the page being filled; whole pages before it
  uint8_t* page = pages.data();
  uint64_t written = 0, kept = 0;
  auto writePages = [&]() {
    size_t bytes = pagesHeld * GED_XREF_DISK_PAGE;
    writeAll(sorted_, pages.data(), bytes, written);
    written += bytes;
    std::fill(pages.begin(), pages.begin() + long(bytes), 0);
    pagesHeld = 0;
    page = pages.data();
  };
  auto flushPage = [&]() {
    inPage = 0;
    if (++pagesHeld == kPagesPerWrite)
      writePages();
    else
      page = pages.data() + pagesHeld * GED_XREF_DISK_PAGE;
  };
  for (Partition& part : parts_) {
    records.resize(part.chunks.size() * kChunkBytes);
    for (size_t c = 0; c < part.chunks.size(); ++c)
      readAll(spill_, records.data() + c * kChunkBytes, kChunkBytes, part.chunks[c]);
    records.insert(records.end(), part.pending.begin(), part.pending.end());
    std::vector<uint8_t>().swap(part.pending);
    std::vector<uint64_t>().swap(part.chunks);
    size_t n = records.size() / GED_XREF_DISK_RECORD;
    const uint8_t* base = records.data();
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = {getHash(base + size_t(i) * GED_XREF_DISK_RECORD), i};
    // By hash, then key, then sequence: equal keys next to each other, the last one last.
    auto sameKeyOf = [&](uint32_t a, uint32_t b) {
      return std::memcmp(base + size_t(a) * GED_XREF_DISK_RECORD + kLengthAt,
                         base + size_t(b) * GED_XREF_DISK_RECORD + kLengthAt,
                         GED_XREF_DISK_RECORD - kLengthAt);
    };
    // The records stand in the order they were added; a stable sort by hash keeps that order
    // among equal hashes, and only runs of one hash need their keys sorted.
    radixSortByHash(order, scratch);
    for (size_t run = 0; run < n;) {
      size_t end = run + 1;
      while (end < n && order[end].hash == order[run].hash) ++end;
      if (end - run > 1)
        std::stable_sort(order.begin() + long(run), order.begin() + long(end),
                         [&](const Sorted& a, const Sorted& b) { return sameKeyOf(a.index, b.index) < 0; });
      run = end;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* r = base + size_t(order[i].index) * GED_XREF_DISK_RECORD;
      if (i + 1 < n && order[i + 1].hash == order[i].hash && sameKeyOf(order[i].index, order[i + 1].index) == 0) {
        duplicate();  // the same key again: the later entry stays
        continue;
      }
      // A key the map holds (entered before the map was full) takes its new place there.
      if (map && map->findHashed(r + kKeyAt, r[kLengthAt], order[i].hash) != GED_XREF_NONE) {
        map->insert(r + kKeyAt, r[kLengthAt], ged_get64(r + kPlaceAt));
        duplicate();
        continue;
      }
      if (inPage == 0) firstHash_.push_back(getHash(r));
      std::memcpy(page + inPage * GED_XREF_DISK_RECORD, r, GED_XREF_DISK_RECORD);
      ++kept;
      if (++inPage == GED_XREF_DISK_PER_PAGE) flushPage();
    }
  }
  if (inPage > 0) flushPage();
  if (pagesHeld > 0) writePages();
  count_ = kept;
  std::vector<Partition>().swap(parts_);
  // The spill file is done with.
  ::close(spill_);
  ::unlink(spillPath_.c_str());
  ged_temp_untrack(spillPath_);
  spill_ = -1;
  spillPath_.clear();
}

void GedXrefDisk::readPage(uint64_t index) {
  if (pageIndex_ == index) return;
  readAll(sorted_, page_.data(), page_.size(), index * GED_XREF_DISK_PAGE);
  pageIndex_ = index;
}

uint64_t GedXrefDisk::find(const void* key, size_t length) {
  if (!sealed_ || firstHash_.empty() || !fits(length)) return UINT64_MAX;
  uint64_t h = hashOf(key, length);
  // Records of hash h begin in the last page whose first hash is below h (or in the first
  // page) and may go on into the pages that begin with h.
  size_t first = static_cast<size_t>(std::lower_bound(firstHash_.begin(), firstHash_.end(), h) - firstHash_.begin());
  size_t from = first > 0 ? first - 1 : 0;
  for (size_t p = from; p < firstHash_.size() && (p == from || firstHash_[p] == h); ++p) {
    readPage(p);
    for (size_t r = 0; r < GED_XREF_DISK_PER_PAGE; ++r) {
      const uint8_t* record = page_.data() + r * GED_XREF_DISK_RECORD;
      if (record[kLengthAt] == 0) break;
      uint64_t rh = getHash(record);
      if (rh > h) return UINT64_MAX;
      if (rh == h && sameKey(record, key, length)) {
        if (!erased_.empty() && erased_.count(std::string(static_cast<const char*>(key), length)))
          return UINT64_MAX;
        return ged_get64(record + kPlaceAt);
      }
    }
  }
  return UINT64_MAX;
}

bool GedXrefDisk::erase(const void* key, size_t length) {
  if (find(key, length) == UINT64_MAX) return false;
  erased_.emplace(static_cast<const char*>(key), length);
  ++erasedCount_;
  return true;
}

bool GedXrefDisk::entry(uint64_t* at, std::string* key, uint64_t* place) {
  if (!sealed_) return false;
  for (; *at < firstHash_.size() * GED_XREF_DISK_PER_PAGE; ++*at) {
    readPage(*at / GED_XREF_DISK_PER_PAGE);
    const uint8_t* record = page_.data() + (*at % GED_XREF_DISK_PER_PAGE) * GED_XREF_DISK_RECORD;
    if (record[kLengthAt] == 0) continue;
    key->assign(reinterpret_cast<const char*>(record + kKeyAt), record[kLengthAt]);
    if (!erased_.empty() && erased_.count(*key)) continue;
    *place = ged_get64(record + kPlaceAt);
    ++*at;
    return true;
  }
  return false;
}
