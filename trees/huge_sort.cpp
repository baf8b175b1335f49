#include "trees/huge_sort.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "core/errors.h"
#include "core/cleanup.h"
#include "core/low_memory.h"
#include "core/reporter.h"
#include "trees/large_buffer.h"
#include "trees/temp_file.h"
#include "trees/tree_output.h"

using namespace stirpex::core;

namespace stirpex::trees {

namespace {

// A sorted run in the run file: its first record and its record count.
struct SortRun {
  uint64_t start = 0;  // byte offset
  uint64_t records = 0;
};

long long statvfsFreeSpace(const char* path) {
  std::string dir(path);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  struct statvfs info;
  if (statvfs(dir.c_str(), &info) != 0) return LLONG_MAX;
  return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

// fallback, or, as a seam for tests (not for users), the number in the environment's variable
// name when it is at least least.
uint32_t seamValue(const char* name, uint32_t fallback, uint32_t least) {
  const char* text = std::getenv(name);
  unsigned long n = text && *text ? std::strtoul(text, nullptr, 10) : 0;
  return n >= least && n <= UINT32_MAX ? static_cast<uint32_t>(n) : fallback;
}

// Reads size bytes at offset of the file name; the bytes got.
size_t readAt(int fd, void* buffer, size_t size, uint64_t offset, const std::string& name) {
  return treeReadAt(fd, buffer, size, offset, "fseek error in efseek\n", name);
}

// Records merged between two ticks of the status box.
constexpr uint32_t kMergeTickRecords = 4096;
// Bytes of sorted records handed on at once.
constexpr size_t kPieceBytes = 64u << 10;

void efwrite(TreeStream out, const void* bytes, size_t size) { treeWrite(out, bytes, size); }

// The first bytes of a key as big-endian words: keys compare as their prefixes, then as
// the bytes after them.
constexpr size_t kPrefixWords = 4;
constexpr size_t kPrefixBytes = 8 * kPrefixWords;
struct KeyPrefix {
  uint64_t word[kPrefixWords];
};

KeyPrefix keyPrefix(const char* key, size_t size) {
  unsigned char bytes[kPrefixBytes] = {};
  std::memcpy(bytes, key, std::min(size, kPrefixBytes));
  KeyPrefix prefix;
  for (size_t i = 0; i < kPrefixWords; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes + 8 * i, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    prefix.word[i] = word;
  }
  return prefix;
}

// Negative, 0 or positive as the keys (size bytes, with their prefixes) compare.
inline int compareKeys(const KeyPrefix& a, const char* keyA, const KeyPrefix& b, const char* keyB,
                       size_t size) {
  for (size_t i = 0; i < kPrefixWords; ++i)
    if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
  return size > kPrefixBytes ? std::memcmp(keyA + kPrefixBytes, keyB + kPrefixBytes, size - kPrefixBytes) : 0;
}

// How the records are ordered: by their keys when there is a key function, else by compare.
struct SortOrder {
  uint16_t size;
  SortCompare compare;
  SortKey keyOf;
};

// Sorted records gathered into pieces of about kPieceBytes, each handed to the sink whole.
class RecordPieces {
 public:
  RecordPieces(uint16_t size, const SortSink& sink)
      : size_(size), sink_(sink), buffer_(std::max<size_t>(1, kPieceBytes / size) * size) {}
  void add(const char* record) {
    std::memcpy(buffer_.data() + used_, record, size_);
    used_ += size_;
    if (used_ == buffer_.size()) flush();
  }
  void flush() {
    if (used_) sink_(buffer_.data(), used_ / size_);
    used_ = 0;
  }

 private:
  uint16_t size_;
  const SortSink& sink_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// The sort of one block in memory: its records handed on in their order.
class BlockSorter {
 public:
  BlockSorter(const SortOrder& order, uint64_t capacity) : order_(order), capacity_(capacity) {
    size_t bytes = static_cast<size_t>(capacity) * order.size;
    try {
      GedAllocMayFail mayFail;
      records_ = treeLargeBuffer(bytes);
      if (order.keyOf) {
        items_ = treeLargeBuffer(2 * static_cast<size_t>(capacity) * sizeof(Item));
        key_.assign((order.size + 7) / 8 * 8, 0);
        other_.assign(key_.size(), 0);
        differ_.resize(key_.size() / 8);
      } else {
        indices_.reserve(static_cast<size_t>(capacity));
      }
    } catch (const std::bad_alloc&) {
      throw core::Error("Memory Allocation Error\n");
    }
    if (!records_ || (order.keyOf && !items_)) throw core::Error("Memory Allocation Error\n");
  }
  // Records the block holds at most.
  uint64_t capacity() const { return capacity_; }
  // The buffer the block's records are put in.
  char* records() const { return records_.get(); }
  // Sorts the first count records of the buffer and hands them in order to out.
  void sortInto(size_t count, RecordPieces& out) {
    const size_t size = order_.size;
    const char* base = records_.get();
    if (order_.keyOf) {
      const Item* items = sortKeys(count);
      for (size_t i = 0; i < count; ++i) out.add(base + size_t(items[i].index) * size);
    } else {
      indices_.resize(count);
      std::iota(indices_.begin(), indices_.end(), 0u);
      std::stable_sort(indices_.begin(), indices_.end(), [&](uint32_t a, uint32_t b) {
        return order_.compare(base + size_t(a) * size, base + size_t(b) * size) < 0;
      });
      for (uint32_t i : indices_) out.add(base + size_t(i) * size);
    }
  }

 private:
  // A record's place in the block, and the bytes of its key that decide most of the order.
  struct Item {
    uint64_t high;  // the first eight packed bytes, the first the most significant
    uint32_t low;   // the four after them
    uint32_t index;
    bool operator==(const Item& other) const { return high == other.high && low == other.low; }
  };
  static constexpr size_t kPacked = 12;
  // The d-th byte of the packed ones, from the least significant.
  static unsigned digit(const Item& item, size_t d) {
    return static_cast<unsigned>(d < 4 ? item.low >> (8 * d) : item.high >> (8 * (d - 4))) & 0xff;
  }

  // The key of the index-th record, made into key.
  const char* keyOf(size_t index, std::vector<char>& key) const {
    order_.keyOf(records_.get() + index * order_.size, key.data());
    return key.data();
  }

  // The keys of the first count records, sorted: their items in order, equal keys in the
  // order of their records. Bytes in which all keys agree cannot order them: the first
  // kPacked bytes in which some differ are packed into a number, sorted by radix (stable);
  // items equal in them are then ordered by their keys' bytes after the last packed one.
  const Item* sortKeys(size_t count) {
    const size_t size = order_.size;
    size_t packed[kPacked];
    size_t used = 0;
    if (count > 1) {
      // The bits in which each key differs from the first, eight bytes at a time (the
      // scratch keys are padded with zeros to whole words).
      std::fill(differ_.begin(), differ_.end(), 0);
      keyOf(0, other_);
      for (size_t i = 1; i < count; ++i) {
        keyOf(i, key_);
        for (size_t w = 0; w < differ_.size(); ++w) {
          uint64_t a, b;
          std::memcpy(&a, key_.data() + 8 * w, 8);
          std::memcpy(&b, other_.data() + 8 * w, 8);
          differ_[w] |= a ^ b;
        }
      }
      for (size_t at = 0; at < size && used < kPacked; ++at) {
        unsigned char bytes[8];
        std::memcpy(bytes, &differ_[at / 8], 8);
        if (bytes[at % 8]) packed[used++] = at;
      }
    }
    const size_t restAt = used == kPacked ? packed[kPacked - 1] + 1 : size;
    Item* items = reinterpret_cast<Item*>(items_.get());
    Item* spare = items + count;
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* key = reinterpret_cast<const unsigned char*>(used ? keyOf(i, key_) : nullptr);
      Item item{0, 0, static_cast<uint32_t>(i)};
      for (size_t k = 0; k < used; ++k) {
        if (k < 8)
          item.high |= uint64_t(key[packed[k]]) << (8 * (7 - k));
        else
          item.low |= uint32_t(key[packed[k]]) << (8 * (kPacked - 1 - k));
      }
      items[i] = item;
    }
    // Least significant byte first; a byte the same in every item moves nothing.
    auto& counts = counts_;
    std::memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < count; ++i)
      for (size_t d = 0; d < kPacked; ++d) ++counts[d][digit(items[i], d)];
    for (size_t d = 0; d < kPacked && count > 0; ++d) {
      uint32_t* bucket = counts[d];
      if (bucket[digit(items[0], d)] == count) continue;
      uint32_t at = 0;
      for (size_t v = 0; v < 256; ++v) {
        uint32_t n = bucket[v];
        bucket[v] = at;
        at += n;
      }
      for (size_t i = 0; i < count; ++i) spare[bucket[digit(items[i], d)]++] = items[i];
      std::swap(items, spare);
    }
    if (restAt < size) {
      for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && items[j] == items[i]) ++j;
        if (j - i > 1)
          std::sort(items + i, items + j, [&](const Item& a, const Item& b) {
            int c = std::memcmp(keyOf(a.index, key_) + restAt, keyOf(b.index, other_) + restAt, size - restAt);
            return c != 0 ? c < 0 : a.index < b.index;
          });
        i = j;
      }
    }
    return items;
  }

  const SortOrder& order_;
  uint64_t capacity_;
  TreeLargeBuffer records_, items_;
  std::vector<char> key_, other_;  // keys made for a comparison, padded with zeros to whole words
  std::vector<uint64_t> differ_;   // per eight key bytes: the bits in which some key differs from the first
  uint32_t counts_[kPacked][256];  // the radix sort's buckets, one set per byte
  std::vector<uint32_t> indices_;
};

// The records of one run, read ahead in pieces.
class RunReader {
 public:
  RunReader(int fd, const std::string& name, const SortRun& run, uint16_t recordSize)
      : fd_(fd), name_(name), next_(run.start), left_(run.records), size_(recordSize) {}
  // The current record, or null after the last.
  const char* record() const { return at_ < held_ ? buffer_.data() + at_ * size_ : nullptr; }
  void advance() {
    if (++at_ < held_) return;
    fill();
  }
  void fill() {
    uint64_t want = std::min<uint64_t>(left_, std::max<uint32_t>(1, SORT_RUN_READ_AHEAD / size_));
    buffer_.resize(static_cast<size_t>(want) * size_);
    size_t got = want ? readAt(fd_, buffer_.data(), buffer_.size(), next_, name_) : 0;
    if (got < buffer_.size()) throw core::Error("Error reading a record in finalSort");
    next_ += got;
    left_ -= want;
    held_ = want;
    at_ = 0;
  }

 private:
  int fd_;
  const std::string& name_;
  uint64_t next_;
  uint64_t left_;
  uint16_t size_;
  std::vector<char> buffer_;
  uint64_t held_ = 0;
  uint64_t at_ = 0;
};

// Counts the records merged and turns the status box now and then.
struct MergeProgress {
  uint64_t sorted;  // records counted before the merge (each once, in its block)
  uint64_t total;
  core::Reporter* reporter;
  uint64_t merged = 0;
  void add() {
    if (++merged % kMergeTickRecords == 0 && reporter) reporter->progress(sorted + merged, total);
  }
};

// The merge of some runs: their current records played off in a tree of losers, whose root
// is the run whose record comes first (of equal ones, the earlier run's).
class RunMerge {
 public:
  RunMerge(int fd, const std::string& name, const std::vector<SortRun>& runs, size_t first, size_t last,
           const SortOrder& order)
      : order_(order), count_(last - first), prefixes_(count_), keys_(order.keyOf ? count_ * order.size : 0),
        tree_(std::max<size_t>(1, count_), kNone) {
    readers_.reserve(count_);
    for (size_t r = first; r < last; ++r) {
      readers_.emplace_back(fd, name, runs[r], order.size);
      readers_.back().fill();
      loadKey(r - first);
    }
    for (size_t r = 0; r < count_; ++r) enter(r);
  }
  // Hands every record of the runs in order to out.
  void mergeInto(RecordPieces& out, MergeProgress& progress) {
    if (count_ == 0) return;
    while (const char* record = readers_[tree_[0]].record()) {
      out.add(record);
      progress.add();
      size_t run = tree_[0];
      readers_[run].advance();
      loadKey(run);
      replay(run);
    }
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  char* key(size_t run) { return keys_.data() + run * order_.size; }
  void loadKey(size_t run) {
    const char* record = readers_[run].record();
    if (!order_.keyOf || !record) return;
    order_.keyOf(record, key(run));
    prefixes_[run] = keyPrefix(key(run), order_.size);
  }
  // True when run a's record comes before run b's; a run at its end comes after every other.
  bool before(size_t a, size_t b) {
    const char* x = readers_[a].record();
    const char* y = readers_[b].record();
    if (!x || !y) return x != nullptr;
    int c = order_.keyOf ? compareKeys(prefixes_[a], key(a), prefixes_[b], key(b), order_.size)
                         : order_.compare(x, y);
    return c != 0 ? c < 0 : a < b;
  }
  // Plays run up from its leaf: at each node the loser stays, the winner goes on. Until both
  // sides of a node have played, the first to come waits there.
  void enter(size_t run) {
    size_t winner = run;
    for (size_t node = (run + count_) / 2; node > 0; node /= 2) {
      if (tree_[node] == kNone) {
        tree_[node] = winner;
        return;
      }
      if (before(tree_[node], winner)) std::swap(tree_[node], winner);
    }
    tree_[0] = winner;
  }
  // Plays run, the root's, again from its leaf after its record changed.
  void replay(size_t run) {
    size_t winner = run;
    for (size_t node = (run + count_) / 2; node > 0; node /= 2)
      if (before(tree_[node], winner)) std::swap(tree_[node], winner);
    tree_[0] = winner;
  }

  const SortOrder& order_;
  size_t count_;
  std::vector<RunReader> readers_;
  std::vector<KeyPrefix> prefixes_;
  std::vector<char> keys_;
  std::vector<size_t> tree_;  // [0] the winner, [1, count) the losers of the nodes
};

// Merges the runs of the run file in passes of at most fanIn runs, until at most fanIn are left
// (each pass writes a new file that then takes the run file's name in one rename), then merges
// those into sink.
void finalSort(std::vector<SortRun>& runs, TreeTempFile& runFile, const std::string& sortPath,
               const SortOrder& order, uint64_t recordCount, size_t fanIn, core::Reporter* reporter,
               const SortSink& sink) {
  uint64_t passes = 1;
  for (size_t n = runs.size(); n > fanIn; n = (n + fanIn - 1) / fanIn) ++passes;
  // Progress counts every record once sorted in its block and once in each pass.
  MergeProgress progress{recordCount, recordCount * (1 + passes), reporter};
  while (true) {
    FILE* sorted = runFile.stream("r+b").file;
    if (std::fflush(sorted) != 0) treeFail("fwrite error in efwrite\n", "writing", runFile.path(), errno);
    if (runs.size() <= fanIn) {
      RecordPieces out(order.size, sink);
      RunMerge(fileno(sorted), runFile.path(), runs, 0, runs.size(), order).mergeInto(out, progress);
      out.flush();
      break;
    }
    TreeTempFile outFile(sortPath, "out");
    TreeStream out = outFile.stream("wb");
    SortSink write = [&](const char* records, size_t count) { efwrite(out, records, count * order.size); };
    std::vector<SortRun> next;
    uint64_t written = 0;
    for (size_t first = 0; first < runs.size(); first += fanIn) {
      size_t last = std::min(runs.size(), first + fanIn);
      RecordPieces pieces(order.size, write);
      RunMerge(fileno(sorted), runFile.path(), runs, first, last, order).mergeInto(pieces, progress);
      pieces.flush();
      uint64_t records = 0;
      for (size_t r = first; r < last; ++r) records += runs[r].records;
      next.push_back(SortRun{written, records});
      written += records * order.size;
    }
    runFile.close();
    // One rename replaces the run file with the merged one: the name is never without a file.
    outFile.moveTo(runFile.path(), "Could not rename OUTFILE to TEMPSORT\n");
    runs.swap(next);
    runFile.reopen();
  }
  runFile.close();
}

}  // namespace

// The state of a sort: the block being filled, and the runs of the blocks sorted before it.
class HugeSorter::Runs {
 public:
  Runs(const std::string& path, const SortOrder& order, const SortOptions& options, core::Reporter* reporter)
      : path_(path), order_(order), options_(options), reporter_(reporter), block_(order_, perBlock()) {}
  uint16_t size() const { return order_.size; }
  // Room for records in the block: its first byte, and how many fit into room.
  char* room(size_t& room) {
    if (held_ == block_.capacity()) spill();
    room = static_cast<size_t>(block_.capacity() - held_);
    return block_.records() + held_ * order_.size;
  }
  // The first count records of the room were filled.
  void added(size_t count) {
    held_ += count;
    records_ += count;
  }
  // Hands every record on in order: a sort in memory when all are in the block, else the
  // merge of the runs.
  void finish(const SortSink& sink) {
    if (runTable_.empty()) {
      RecordPieces out(order_.size, sink);
      block_.sortInto(static_cast<size_t>(held_), out);
      out.flush();
      if (reporter_) reporter_->progress(records_, records_);
      return;
    }
    if (held_) spill();
    finalSort(runTable_, *runFile_, path_, order_, records_, std::max<uint32_t>(2, options_.fanIn), reporter_, sink);
  }

 private:
  uint64_t perBlock() const { return std::max<uint32_t>(1, options_.blockLimit / order_.size); }
  // Sorts the block into a run at the end of the run file; the block is empty again.
  void spill() {
    if (!runFile_) {
      runFile_ = std::make_unique<TreeTempFile>(path_, "tempsort");
      runs_ = runFile_->stream("w+b");
    }
    SortSink write = [&](const char* records, size_t count) { efwrite(runs_, records, count * order_.size); };
    RecordPieces out(order_.size, write);
    block_.sortInto(static_cast<size_t>(held_), out);
    out.flush();
    runTable_.push_back(SortRun{written_, held_});
    written_ += held_ * order_.size;
    held_ = 0;
    if (reporter_) reporter_->tick();
  }

  std::string path_;
  SortOrder order_;
  SortOptions options_;
  core::Reporter* reporter_;
  BlockSorter block_;
  uint64_t held_ = 0;     // records in the block
  uint64_t records_ = 0;  // records given
  std::unique_ptr<TreeTempFile> runFile_;
  TreeStream runs_;
  std::vector<SortRun> runTable_;
  uint64_t written_ = 0;  // bytes of the run file
};

HugeSorter::HugeSorter(const std::string& path, uint16_t recordSize, SortCompare compare, SortKey key,
                       const SortOptions& options, core::Reporter* reporter)
    : runs_(std::make_unique<Runs>(path, SortOrder{recordSize, compare, key}, options, reporter)) {}

HugeSorter::~HugeSorter() = default;

void HugeSorter::add(const char* record) {
  size_t room;
  std::memcpy(runs_->room(room), record, runs_->size());
  runs_->added(1);
}

void HugeSorter::finish(const SortSink& sink) { runs_->finish(sink); }

std::string siblingPath(const std::string& path, const char* name) {
  size_t slash = path.rfind('/');
  size_t begin = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  std::string extension = dot != std::string::npos && dot >= begin ? path.substr(dot) : "";
  return path.substr(0, begin) + name + extension;
}

SortOptions sortOptionsFromEnvironment() {
  return SortOptions{seamValue("STIRPEX_SORT_BLOCK", SORT_BLOCK_LIMIT, 1), seamValue("STIRPEX_SORT_FAN_IN", SORT_FAN_IN, 2),
                     nullptr};
}

void sortCheckDiskSpace(const char* path, long long length, const SortOptions& options, core::Reporter* reporter) {
  long long free = (options.freeSpace ? options.freeSpace : statvfsFreeSpace)(path);
  if (2 * length <= free - SORT_SPARE_BYTES) return;
  char text[128];
  std::snprintf(text, sizeof text, "\aNot enough disk space free. Available:\t\t%lld\n", free);
  if (reporter) {
    reporter->error(text);
  } else {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
  }
  // The amount the test above asks for: room for the two sort files and the spare.
  std::snprintf(text, sizeof text, "Required: %lld\n", 2 * length + SORT_SPARE_BYTES);
  throw core::Error(text);
}

}  // namespace stirpex::trees
