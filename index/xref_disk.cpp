#include "index/xref_disk.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/byte_order.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/fnv_hash.h"
#include "core/helper_thread.h"
#include "core/short_copy.h"
#include "index/file_ops.h"
#include "index/xref_map.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

constexpr int16_t kErrRead = 402;
constexpr int16_t kErrWrite = 408;
constexpr int16_t kErrRemove = 415;
constexpr char kReadFailed[] = "Could not read the index file.";

// Fields of the records (xref_disk.h).
constexpr size_t kLengthAt = 0, kHashAt = 1, kPlaceAt = 9, kKeyAt = 17;
static_assert(kKeyAt == GED_XREF_DISK_FIXED);
constexpr size_t kSpillPlaceAt = 1, kSpillKeyAt = 9;
static_assert(kSpillKeyAt == GED_XREF_SPILL_FIXED);
// The longest record.
constexpr size_t kLongest = GED_XREF_DISK_FIXED + GED_XREF_DISK_KEY;
static_assert(GED_XREF_DISK_CHUNK + kLongest <= UINT32_MAX);

// Bytes given to a store's helper and not yet written, at most: the caller waits past them.
constexpr size_t kLaterBytes = size_t(1) << 20;
// Milliseconds between two looks at the status box while the writes given are waited for.
constexpr int kTickMilliseconds = 20;

// Bytes of the sorted record that begins at r, and of the spill record.
size_t recordBytes(const uint8_t* r) { return GED_XREF_DISK_FIXED + r[kLengthAt]; }
size_t spillRecordBytes(const uint8_t* r) { return GED_XREF_SPILL_FIXED + r[kLengthAt]; }

// Reads (or writes) all n bytes at at; false when a step fails (errno tells why).
bool transferQuietly(int fd, uint8_t* bytes, size_t n, uint64_t at, bool write) {
  errno = 0;
  while (n > 0) {
    ssize_t done = write ? ::pwrite(fd, bytes, n, static_cast<off_t>(at))
                         : ::pread(fd, bytes, n, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<size_t>(done);
    at += static_cast<uint64_t>(done);
  }
  return true;
}

// A record of a partition in the sort: its hash and where it stands among the partition's bytes.
struct Sorted {
  uint64_t hash;
  uint64_t at;
};

// Starts loading the bytes at p (a hint). g++ 12 drops a prefetch whose address comes out of a
// loop's loads; the empty asm hides where it came from, and the prefetch stays.
void prefetch(const uint8_t* p) {
  asm volatile("" : "+r"(p));
  __builtin_prefetch(p);
}

// Largest bucket of the hash sort that is sorted by insertion.
constexpr size_t kInsertionLimit = 32;

// Sorts by hash, stably: the records are counted into buckets by the bits below the top byte
// (the partition's), about four to a bucket, and each bucket is then sorted on its own.
void sortByHash(std::vector<Sorted>& items, std::vector<Sorted>& scratch, std::vector<uint32_t>& counts) {
  size_t n = items.size();
  if (n < 2) return;
  int bits = std::clamp(static_cast<int>(std::bit_width(n / 4)), 1, 16);
  int shift = 56 - bits;
  uint64_t mask = (uint64_t(1) << bits) - 1;
  counts.assign((size_t(1) << bits) + 1, 0);
  for (const Sorted& s : items) ++counts[((s.hash >> shift) & mask) + 1];
  for (size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
  scratch.resize(n);
  std::vector<uint32_t> next(counts.begin(), counts.end() - 1);
  for (const Sorted& s : items) scratch[next[(s.hash >> shift) & mask]++] = s;
  items.swap(scratch);
  for (size_t b = 0; b + 1 < counts.size(); ++b) {
    Sorted* from = items.data() + counts[b];
    Sorted* to = items.data() + counts[b + 1];
    if (to - from > static_cast<long>(kInsertionLimit)) {
      std::stable_sort(from, to, [](const Sorted& x, const Sorted& y) { return x.hash < y.hash; });
      continue;
    }
    for (Sorted* i = from + 1; i < to; ++i) {
      Sorted item = *i;
      Sorted* j = i;
      for (; j > from && j[-1].hash > item.hash; --j) *j = j[-1];
      *j = item;
    }
  }
}

// Orders two spill records of one hash by key: equal keys next to each other.
bool keyBefore(const uint8_t* a, const uint8_t* b) {
  if (a[kLengthAt] != b[kLengthAt]) return a[kLengthAt] < b[kLengthAt];
  return std::memcmp(a + kSpillKeyAt, b + kSpillKeyAt, a[kLengthAt]) < 0;
}
bool sameKey(const uint8_t* a, const uint8_t* b) {
  return a[kLengthAt] == b[kLengthAt] && std::memcmp(a + kSpillKeyAt, b + kSpillKeyAt, a[kLengthAt]) == 0;
}

// The pages of the sorted file as they are filled, written kPagesPerWrite at a time; the
// first hash of each page goes to the directory.
class PageWriter {
 public:
  PageWriter(GedXrefStore& store, std::vector<uint64_t>* firstHash)
      : store_(store), firstHash_(firstHash), pages_(std::make_unique<uint8_t[]>(kBytes)) {}
  // Appends the sorted record of a spill record whose key has this hash (xref_disk.h);
  // pages are written as they fill.
  void add(const uint8_t* spill, uint64_t hash) {
    size_t length = spill[kLengthAt];
    size_t need = GED_XREF_DISK_FIXED + length;
    if (used_ + need > GED_XREF_DISK_PAGE) endPage();
    if (used_ == 0) firstHash_->push_back(hash);
    uint8_t* record = pages_.get() + held_ * GED_XREF_DISK_PAGE + used_;
    record[kLengthAt] = static_cast<uint8_t>(length);
    putLe64(record + kHashAt, hash);
    std::memcpy(record + kPlaceAt, spill + kSpillPlaceAt, sizeof(uint64_t));
    copyShort(record + kKeyAt, spill + kSpillKeyAt, length);
    used_ += need;
  }
  // False once a write failed (the pages are in memory then).
  bool wrote() const { return wrote_; }
  // Writes what is held, and waits for every write, tick() meanwhile.
  void finish(const std::function<void()>& tick) {
    if (used_ > 0) endPage();
    if (held_ > 0) write();
    if (!store_.drain(tick)) wrote_ = false;
  }

 private:
  static constexpr size_t kPagesPerWrite = 64;
  static constexpr size_t kBytes = kPagesPerWrite * GED_XREF_DISK_PAGE;
  void endPage() {
    used_ = 0;
    if (++held_ == kPagesPerWrite) write();
  }
  // The pages held go to the store's helper; the next are filled in zeroed bytes of their own.
  void write() {
    size_t bytes = held_ * GED_XREF_DISK_PAGE;
    if (!store_.writeLater(std::move(pages_), bytes, written_)) wrote_ = false;
    pages_ = std::make_unique<uint8_t[]>(kBytes);
    written_ += bytes;
    held_ = 0;
  }
  GedXrefStore& store_;
  std::vector<uint64_t>* firstHash_;
  std::unique_ptr<uint8_t[]> pages_;
  size_t held_ = 0;  // whole pages before the one being filled
  size_t used_ = 0;  // bytes of the page being filled
  uint64_t written_ = 0;
  bool wrote_ = true;
};

// The hashes of the keys of an xref map, as bits set in a table indexed by their top bits:
// a key whose bit is clear is surely not in the map. The seal asks in the order of the hashes,
// so that it goes through the table from its start to its end.
class MapFilter {
 public:
  // Sets the bits of the map's keys (none for no map).
  void build(const GedXrefMap* map) {
    words_.clear();
    if (!map || map->ordinals() == 0) return;
    // About eight bits a key: one key in ten or so is looked up in the map for nothing.
    int bits = std::clamp(static_cast<int>(std::bit_width(size_t(map->ordinals()) * 8 - 1)), 16, 30);
    shift_ = 64 - bits;
    words_.assign((size_t(1) << bits) / 64, 0);
    for (uint32_t ordinal = 0; ordinal < map->ordinals(); ++ordinal) {
      std::string_view key = map->key(ordinal);
      uint64_t at = xrefHash(key.data(), key.size()) >> shift_;
      words_[at / 64] |= uint64_t(1) << (at % 64);
    }
  }
  // False when no key of the map has this hash.
  bool mayHold(uint64_t hash) const {
    if (words_.empty()) return false;
    uint64_t at = hash >> shift_;
    return (words_[at / 64] >> (at % 64)) & 1;
  }

 private:
  int shift_ = 64;
  std::vector<uint64_t> words_;
};

}  // namespace

// The helper of writeLater: the writes given and not yet done, in order, and the thread that
// does them one after another until one fails.
struct GedXrefStore::Later {
  struct Write {
    std::unique_ptr<uint8_t[]> bytes;
    size_t n;
    uint64_t at;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Write> writes;  // given and not yet done; the helper writes the first
  size_t queued = 0;         // their bytes
  uint64_t end = 0;          // where the writes done end
  bool failed = false;       // the first of writes failed: the store takes them over
  bool ending = false;       // the helper goes after the write it is doing
  GedHelperThread helper;    // declared last: gone first

  ~Later() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ending = true;
    }
    changed.notify_all();
    helper.join();
  }
  // Does the writes to fd in order until one fails or the store ends.
  void run(int fd) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return ending || (!writes.empty() && !failed); });
      if (ending) return;
      Write& first = writes.front();  // only this thread takes writes away while none failed
      lock.unlock();
      bool wrote = transferQuietly(fd, first.bytes.get(), first.n, first.at, true);
      lock.lock();
      if (wrote) {
        end = std::max(end, first.at + first.n);
        queued -= first.n;
        writes.pop_front();
      } else {
        failed = true;
      }
      changed.notify_all();
    }
  }
};

GedXrefStore::GedXrefStore() = default;

GedXrefStore::~GedXrefStore() { close(); }

bool GedXrefStore::writeLater(std::unique_ptr<uint8_t[]> bytes, size_t n, uint64_t at) {
  if (!inMemory_ && fd_ >= 0 && !later_) {
    later_ = std::make_unique<Later>();
    Later* later = later_.get();
    int fd = fd_;
    if (!later->helper.start([later, fd] {
          later->run(fd);
          return true;
        }))
      later_.reset();  // no thread to be had: written here
  }
  if (!inMemory_ && later_) {
    std::unique_lock<std::mutex> lock(later_->mutex);
    later_->changed.wait(lock, [&] { return later_->failed || later_->queued < kLaterBytes; });
    if (!later_->failed) {
      later_->queued += n;
      later_->writes.push_back({std::move(bytes), n, at});
      later_->changed.notify_all();
      return true;
    }
  }
  bool wrote = takeOverLater();
  return write(bytes.get(), n, at) && wrote;
}

bool GedXrefStore::drain(const std::function<void()>& tick) { return takeOverLater(tick); }

bool GedXrefStore::takeOverLater(const std::function<void()>& tick) {
  if (!later_) return true;
  std::deque<Later::Write> left;
  {
    std::unique_lock<std::mutex> lock(later_->mutex);
    auto done = [&] { return later_->writes.empty() || later_->failed; };
    while (!later_->changed.wait_for(lock, std::chrono::milliseconds(kTickMilliseconds), done)) {
      if (!tick) continue;
      lock.unlock();
      tick();
      lock.lock();
    }
    // Every write before the one that failed is done: the file holds them.
    length_ = std::max(length_, later_->end);
    left.swap(later_->writes);
    later_->queued = 0;
    later_->failed = false;
  }
  bool wrote = true;
  for (Later::Write& w : left) wrote = write(w.bytes.get(), w.n, w.at) && wrote;
  return wrote;
}

bool GedXrefStore::open(bool inMemory, core::Reporter* reporter) {
  close();
  reporter_ = reporter;
  inMemory_ = inMemory;
  if (inMemory) return true;
  fd_ = createIndexTemp(&path_, reporter_);
  inMemory_ = fd_ < 0;  // 409 reported
  return !inMemory_;
}

void GedXrefStore::failRead(int err) const {
  if (!err) err = EIO;  // a read that ends early: the file is not as it was written
  // A lookup has no reporter at hand: the boundary that shows the error says the warning first.
  throw core::Error(kReadFailed, errorText(kErrRead, failureText("reading", "the index file " + path_, err)));
}

bool GedXrefStore::write(const uint8_t* bytes, size_t n, uint64_t at) {
  bool wrote = true;
  if (!inMemory_ && !transferQuietly(fd_, const_cast<uint8_t*>(bytes), n, at, true)) {
    warn(kErrWrite, failureText("writing", "the index file " + path_, errno ? errno : EIO));
    // What the file holds comes back into memory, and the file goes.
    bytes_.resize(length_);
    if (!transferQuietly(fd_, bytes_.data(), length_, 0, false)) failRead(errno);
    removeFile();
    inMemory_ = true;
    wrote = false;
  }
  if (inMemory_) {
    if (bytes_.size() < at + n) bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, bytes, n);
  }
  length_ = std::max(length_, at + n);
  return wrote;
}

bool GedXrefStore::readQuietly(uint8_t* bytes, size_t n, uint64_t at) const {
  if (!inMemory_) return transferQuietly(fd_, bytes, n, at, false);
  errno = 0;
  if (at + n > bytes_.size()) return false;
  std::memcpy(bytes, bytes_.data() + at, n);
  return true;
}

void GedXrefStore::read(uint8_t* bytes, size_t n, uint64_t at) const {
  if (!readQuietly(bytes, n, at)) failRead(errno);
}

void GedXrefStore::removeFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (::unlink(path_.c_str()) != 0) warn(kErrRemove, "");
    untrackTemp(path_);
  }
  fd_ = -1;
  path_.clear();
}

void GedXrefStore::warn(int16_t code, const std::string& reason) const {
  if (reporter_)
    raiseErrorBecause(*reporter_, code, reason);
  else
    raiseErrorBecause(code, reason);
}

void GedXrefStore::close() {
  later_.reset();  // a write under way ends first; those not begun are dropped
  removeFile();
  std::vector<uint8_t>().swap(bytes_);
  length_ = 0;
}

GedXrefDisk::~GedXrefDisk() = default;

void GedXrefDisk::endBuild() {
  reporter_ = nullptr;
  spill_.endBuild();
  sorted_.endBuild();
}

void GedXrefDisk::open(GedXrefStore& store) {
  if (!store.open(inMemory_, reporter_)) inMemory_ = true;
}

void GedXrefDisk::addHashed(const void* key, size_t length, uint64_t place, uint64_t h) {
  if (parts_.empty()) {
    open(spill_);
    parts_.resize(GED_XREF_DISK_PARTS);
  }
  Partition& part = parts_[h >> 56];
  if (!part.pending) part.pending.reset(new uint8_t[GED_XREF_DISK_CHUNK + kLongest]);
  uint8_t* record = part.pending.get() + part.held;
  record[kLengthAt] = static_cast<uint8_t>(length);
  putLe64(record + kSpillPlaceAt, place);
  copyShort(record + kSpillKeyAt, key, length);
  part.held += static_cast<uint32_t>(GED_XREF_SPILL_FIXED + length);
  // The partition's next record comes a few hundred keys later: the line it goes to is asked
  // for now, for writing, so that the store seldom waits for memory.
  __builtin_prefetch(part.pending.get() + part.held + kLongest, 1);
  if (part.held >= GED_XREF_DISK_CHUNK) {
    // Written on a helper thread while the keys come; the next record finds a new chunk.
    if (!spill_.writeLater(std::move(part.pending), part.held, spillLength_)) inMemory_ = true;
    part.chunks.push_back({spillLength_, part.held});
    spillLength_ += part.held;
    part.held = 0;
  }
  ++count_;
}

// A partition read back from the spill file, its records in the order of their hashes and
// keys (equal keys in the order they were added).
struct GedXrefDisk::SortedPartition {
  std::vector<uint8_t> records;
  std::vector<Sorted> order;
  std::vector<Sorted> scratch;
  std::vector<uint32_t> counts;
};

bool GedXrefDisk::readPartition(const Partition& part, SortedPartition& out) const {
  size_t bytes = part.held;
  for (const Chunk& c : part.chunks) bytes += c.bytes;
  out.records.resize(bytes);
  size_t filled = 0;
  for (const Chunk& c : part.chunks) {
    if (!spill_.readQuietly(out.records.data() + filled, c.bytes, c.at)) return false;
    filled += c.bytes;
  }
  if (part.held) std::memcpy(out.records.data() + filled, part.pending.get(), part.held);
  const uint8_t* base = out.records.data();
  std::vector<Sorted>& order = out.order;
  order.clear();
  for (size_t at = 0; at < bytes; at += spillRecordBytes(base + at))
    order.push_back({xrefHash(base + at + kSpillKeyAt, base[at + kLengthAt]), at});
  // The records stand in the order they were added; a stable sort by hash keeps that order
  // among equal hashes, and only runs of one hash need their keys sorted.
  sortByHash(order, out.scratch, out.counts);
  size_t n = order.size();
  for (size_t run = 0; run < n;) {
    size_t end = run + 1;
    while (end < n && order[end].hash == order[run].hash) ++end;
    if (end - run > 1)
      std::stable_sort(order.begin() + long(run), order.begin() + long(end),
                       [&](const Sorted& a, const Sorted& b) { return keyBefore(base + a.at, base + b.at); });
    run = end;
  }
  return true;
}

namespace {

// Writes the records of a sorted partition into the pages, but a key that comes again (the
// last stays) and a key that the map holds (the map takes its place); duplicate for each of
// those. The records kept.
uint64_t writePartition(const std::vector<uint8_t>& records, const std::vector<Sorted>& order, GedXrefMap* map,
                        const MapFilter& inMap, PageWriter& pages, const XrefDuplicate& duplicate) {
  const uint8_t* base = records.data();
  size_t n = order.size();
  uint64_t kept = 0;
  // The records are taken in the order of their hashes, not of their places: each is asked
  // for a few records ahead.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) prefetch(base + order[i + kAhead].at);
    const uint8_t* r = base + order[i].at;
    std::string_view key(reinterpret_cast<const char*>(r + kSpillKeyAt), r[kLengthAt]);
    if (i + 1 < n && order[i + 1].hash == order[i].hash && sameKey(r, base + order[i + 1].at)) {
      // the same key again: the later entry stays
      duplicate(key, getLe64(r + kSpillPlaceAt), getLe64(base + order[i + 1].at + kSpillPlaceAt));
      continue;
    }
    // A key the map holds (entered before the map was full) takes its new place there.
    uint32_t mapped = inMap.mayHold(order[i].hash) ? map->findHashed(key.data(), key.size(), order[i].hash) : GED_XREF_NONE;
    if (mapped != GED_XREF_NONE) {
      uint64_t earlier = map->place(mapped);
      map->insert(key.data(), key.size(), getLe64(r + kSpillPlaceAt));
      duplicate(key, earlier, getLe64(r + kSpillPlaceAt));
      continue;
    }
    pages.add(r, order[i].hash);
    ++kept;
  }
  return kept;
}

}  // namespace

void GedXrefDisk::seal(GedXrefMap* map, const XrefDuplicate& duplicate, const std::function<void()>& tick) {
  if (sealed_) return;
  sealed_ = true;
  if (parts_.empty()) return endBuild();
  if (!spill_.drain(tick)) inMemory_ = true;
  open(sorted_);
  PageWriter pages(sorted_, &firstHash_);
  // While one partition is written into the pages, helper threads read and sort the next
  // kAhead, and the filter of the map is made before the first. Where a helper fails (or
  // cannot be had) this thread does its work again, and a step that fails then ends the
  // program, as it would have without the helpers.
  constexpr size_t kAhead = 2, kSlots = kAhead + 1;
  MapFilter inMap;
  GedHelperThread filter;
  filter.start([&]() {
    inMap.build(map);
    return true;
  });
  SortedPartition sorted[kSlots];
  GedHelperThread helpers[kSlots];
  // A partition all in memory (a small index has only those) is sorted on this thread: a
  // thread of its own would cost more than its work.
  bool started[kSlots] = {};
  auto readAhead = [&](size_t p) {
    started[p % kSlots] = !parts_[p].chunks.empty() &&
        helpers[p % kSlots].start([&, p]() { return readPartition(parts_[p], sorted[p % kSlots]); });
  };
  for (size_t p = 0; p < kAhead && p < parts_.size(); ++p) readAhead(p);
  if (!filter.join()) inMap.build(map);
  uint64_t kept = 0;
  for (size_t p = 0; p < parts_.size(); ++p) {
    if (tick) tick();
    if (p + kAhead < parts_.size()) readAhead(p + kAhead);
    size_t slot = p % kSlots;
    bool read = started[slot] && helpers[slot].join();
    if (!read && !readPartition(parts_[p], sorted[slot])) spill_.failRead(errno);
    kept += writePartition(sorted[slot].records, sorted[slot].order, map, inMap, pages, duplicate);
    parts_[p] = Partition();
  }
  pages.finish(tick);
  if (!pages.wrote()) inMemory_ = true;
  count_ = kept;
  std::vector<Partition>().swap(parts_);
  spill_.close();  // done with
  endBuild();
}

uint64_t GedXrefDisk::find(const void* key, size_t length) const {
  if (!sealed_ || firstHash_.empty() || !fits(length)) return UINT64_MAX;
  uint64_t h = xrefHash(key, length);
  // Records of hash h begin in the last page whose first hash is below h (or in the first
  // page) and may go on into the pages that begin with h.
  size_t first = static_cast<size_t>(std::lower_bound(firstHash_.begin(), firstHash_.end(), h) - firstHash_.begin());
  size_t from = first > 0 ? first - 1 : 0;
  uint8_t page[GED_XREF_DISK_PAGE];
  for (size_t p = from; p < firstHash_.size() && (p == from || firstHash_[p] == h); ++p) {
    sorted_.read(page, sizeof page, p * GED_XREF_DISK_PAGE);
    for (size_t at = 0; at + GED_XREF_DISK_FIXED <= GED_XREF_DISK_PAGE && page[at + kLengthAt] != 0;
         at += recordBytes(page + at)) {
      const uint8_t* record = page + at;
      uint64_t rh = getLe64(record + kHashAt);
      if (rh > h) return UINT64_MAX;
      if (rh == h && record[kLengthAt] == length && std::memcmp(record + kKeyAt, key, length) == 0)
        return getLe64(record + kPlaceAt);
    }
  }
  return UINT64_MAX;
}

}  // namespace stirpex::index
