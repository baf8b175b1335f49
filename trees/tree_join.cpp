#include "trees/tree_join.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

#include "core/helper_thread.h"
#include "core/reporter.h"
#include "index/volumes.h"
#include "index/xref_map.h"
#include "trees/report_format.h"
#include "trees/temp_file.h"
#include "trees/tree_input.h"
#include "trees/tree_join_format.h"
#include "trees/tree_line.h"
#include "trees/tree_output.h"
#include "trees/tree_walk.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

// Bytes a writer gathers for one partition before it appends them as a chunk.
constexpr size_t kChunkBytes = 16384;
// Lines read, and records or edges handled, between two ticks of the status box.
constexpr uint32_t kTickEvery = 8192;
// Pages of the input a part reads through.
constexpr size_t kReadPages = 2 * TREE_INPUT_READ_PAGES;
// The temporary files' name (see temp_file.h).
constexpr char kTempName[] = "tempname";
// No record: past the largest ordinal the marking's slots can hold.
constexpr uint32_t kNoLabel = UINT32_MAX;

// Two unrelated mixes of an ordered pair, summed over the family links one way and the other:
// the sums agree when every link is stated from both sides.
uint64_t mixPair(uint32_t a, uint32_t b, uint64_t seed) {
  uint64_t x = (uint64_t(a) << 32 | b) ^ seed;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}
constexpr uint64_t kSeedOne = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kSeedTwo = 0x6a09e667f3bcc909ULL;

}  // namespace

bool TreeJoinMemory::allocate(size_t size) {
  free();
  if (size == 0) return true;
  void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return false;
  bytes_ = static_cast<uint8_t*>(at);
  size_ = size;
  return true;
}

void TreeJoinMemory::shrink(size_t size) {
  size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size_t keep = (size + page - 1) / page * page;
  if (!bytes_ || keep >= size_) return;
  ::munmap(bytes_ + keep, size_ - keep);
  size_ = keep;
}

void TreeJoinMemory::free() {
  if (bytes_) ::munmap(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

// Records of fixed width appended to partitions of one temporary file from any thread, in
// chunks; a partition is read back chunk by chunk in the order they were appended. A failed
// write is kept and told by check().
class TreeJoinSpool {
 public:
  TreeJoinSpool(const std::string& beside, size_t partitions)
      : file_(beside, kTempName), fd_(file_.descriptor()), chunks_(partitions) {}

  // Appends n bytes to partition p.
  void append(size_t p, const uint8_t* bytes, size_t n) {
    if (n == 0 || error_.load(std::memory_order_relaxed)) return;
    uint64_t at = end_.fetch_add(n);
    for (size_t done = 0; done < n;) {
      ssize_t w = ::pwrite(fd_, bytes + done, n - done, static_cast<off_t>(at + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        int expected = 0;
        error_.compare_exchange_strong(expected, w < 0 ? errno : ENOSPC);
        return;
      }
      done += static_cast<size_t>(w);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_[p].push_back({at, static_cast<uint32_t>(n)});
  }
  // Ends the job with the message of a failed write, if one failed.
  void check() const {
    if (int err = error_.load()) treeFail("fwrite error in efwrite\n", "writing", file_.path(), err);
  }
  // Calls each(bytes, n) for every chunk of partition p, in order.
  template <typename Each>
  void forEachChunk(size_t p, Each&& each) {
    std::vector<uint8_t> buffer;
    for (const Chunk& c : chunks_[p]) {
      buffer.resize(c.bytes);
      if (treeReadAt(fd_, buffer.data(), c.bytes, c.at, "fgets Error\n", file_.path()) != c.bytes)
        treeFail("fgets Error\n", "reading", file_.path(), EIO);
      each(buffer.data(), size_t(c.bytes));
    }
  }
  // Bytes appended to partition p.
  uint64_t bytes(size_t p) const {
    uint64_t total = 0;
    for (const Chunk& c : chunks_[p]) total += c.bytes;
    return total;
  }

 private:
  struct Chunk {
    uint64_t at;
    uint32_t bytes;
  };
  TreeTempFile file_;  // removed with the object
  int fd_;
  std::atomic<uint64_t> end_{0};
  std::atomic<int> error_{0};
  std::mutex mutex_;
  std::vector<std::vector<Chunk>> chunks_;
};

namespace {

// One thread's buffers of a spool's partitions.
class SpoolWriter {
 public:
  SpoolWriter(TreeJoinSpool& spool, size_t partitions) : spool_(spool), used_(partitions, 0) {
    if (!memory_.allocate(partitions * kChunkBytes)) throw std::bad_alloc();
  }
  ~SpoolWriter() { flush(); }
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;
  // Room for a record of size bytes in partition p, appended when the record is written there.
  uint8_t* room(size_t p, size_t size) {
    if (used_[p] + size > kChunkBytes) {
      spool_.append(p, buffer(p), used_[p]);
      used_[p] = 0;
    }
    uint8_t* at = buffer(p) + used_[p];
    used_[p] += size;
    return at;
  }
  // The last record took fewer bytes than room() gave it.
  void flush() {
    for (size_t p = 0; p < used_.size(); ++p) {
      if (used_[p] > 0) spool_.append(p, buffer(p), used_[p]);
      used_[p] = 0;
    }
  }

 private:
  uint8_t* buffer(size_t p) { return memory_.data() + p * kChunkBytes; }
  TreeJoinSpool& spool_;
  TreeJoinMemory memory_;  // a chunk for each partition
  std::vector<size_t> used_;
};

// Hands the heap's free memory back to the system, where the C library can.
void giveBackFreeMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

// True when the first letter after the line's level is a T: the line may be the trailer.
bool mayBeTrailer(const char* line) {
  const char* p = line;
  while (*p && !isLevelDigit(*p)) ++p;
  while (*p && *p != '@' && !((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')) ++p;
  return *p == 'T';
}

size_t partitionOf(uint64_t hash) { return static_cast<size_t>(hash >> 58) % TREE_JOIN_PARTITIONS; }

}  // namespace

// One part of the file: from a record's level-0 line to the next part's first.
struct TreeJoin::Part {
  uint64_t start = 0;
  uint64_t stop = UINT64_MAX;
  uint32_t records = 0;               // ordinals given
  uint32_t first = 0;                 // the ordinal of its first record over all parts
  uint64_t trailer = UINT64_MAX;      // place of the trailer's line, when the part holds it
  std::vector<uint64_t> individuals;  // a bit per ordinal of the part
};

// The read of one part: its records' definitions, pointer lines and names into the spools.
class TreeJoin::Scanner {
 public:
  Scanner(TreeJoin& join, uint8_t number, TreeInput& input, const std::atomic<bool>* stop)
      : join_(join), number_(number), part_(join.parts_[number]), input_(input), stop_(stop),
        defs_(*join.defs_, TREE_JOIN_PARTITIONS), refs_(*join.refs_, TREE_JOIN_PARTITIONS),
        names_(*join.names_, join.parts_.size()) {}

  // Reads the part; false when the file needs the walk (or the part was stopped).
  bool run() {
    input_.seek(part_.start);
    uint32_t lines = 0;
    while (true) {
      uint64_t at = input_.tell();
      if (at >= part_.stop) {
        if (at != part_.stop) return false;
        break;
      }
      size_t length = input_.readLine(line_);
      if (length == 0) break;
      if (input_.piece()) return false;  // a line cut in pieces: the walk reads it differently
      if (++lines % kTickEvery == 0 && stop_ && stop_->load(std::memory_order_relaxed)) return false;
      bool levelZero = levelZeroLine(line_);
      // Only the tags of level-0 lines and of lines that may be the trailer are looked at.
      TreeLineFields fields{};
      if (levelZero || mayBeTrailer(line_)) fields = treeLineFields(line_);
      if (fields.tag && fields.tagLen >= 4 && std::memcmp(fields.tag, "TRLR", 4) == 0 && !fields.xref) {
        endRecord();
        part_.trailer = at;  // the index ends here: nothing after is a record
        break;
      }
      bool first = false;
      if (levelZero) {
        endRecord();
        if (!beginRecord(at, fields)) return false;
        first = owned_;
      }
      if (!owned_) continue;
      if (!first && !named_ && !family_ && isTagInLine(line_, "NAME")) {
        named_ = true;
        name_ = trimmedValue(line_);
      }
      if (!std::memchr(line_, '@', length)) continue;
      int16_t kind = TREE_LINK_OTHER;
      const char* link = xrefLineKind(line_, &kind);
      if (!link) continue;
      size_t n = stripXref(key_, link);
      if (n > TREE_JOIN_KEY_WIDTH) return false;
      uint64_t hash = n > 0 ? xrefHash(key_, n) : 0;
      uint8_t linkByte = kind == TREE_LINK_OTHER ? 0 : static_cast<uint8_t>(kind) | (family_ ? TREE_JOIN_IN_FAMILY : 0);
      treeJoinPutRef(refs_.room(partitionOf(hash), TREE_JOIN_REF_SIZE), hash, at, ordinal_, number_, linkByte,
                     std::string_view(key_, n));
    }
    endRecord();
    defs_.flush();
    refs_.flush();
    names_.flush();
    return !input_.failed();
  }

 private:
  // At a level-0 line: a record begins when it names one; false where the index would place
  // the record elsewhere than at the line's start.
  bool beginRecord(uint64_t at, const TreeLineFields& fields) {
    owned_ = false;
    char own[TREE_LINE_SIZE];
    if (!recordKey(line_, own)) return true;
    if (line_[0] != '0' || line_[1] != ' ') return false;
    size_t n = std::strlen(own);
    if (n == 0 || n > TREE_JOIN_KEY_WIDTH) return false;
    std::memcpy(recordKey_, own, n + 1);
    recordKeyLength_ = n;
    uint64_t hash = xrefHash(own, n);
    ordinal_ = part_.records++;
    place_ = at;
    treeJoinPutDef(defs_.room(partitionOf(hash), TREE_JOIN_DEF_SIZE), hash, at, ordinal_, number_,
                   std::string_view(own, n));
    if ((ordinal_ >> 6) >= part_.individuals.size()) part_.individuals.push_back(0);
    if (isTag(fields, "INDI")) part_.individuals[ordinal_ >> 6] |= uint64_t(1) << (ordinal_ & 63);
    owned_ = true;
    family_ = isTag(fields, "FAM");
    named_ = false;
    name_.clear();
    return true;
  }

  // After a record's last line: a record listed in the report waits with its name.
  void endRecord() {
    if (owned_ && !family_) {
      size_t m = std::min(name_.size(), size_t(REPORT_NAME_WIDTH));
      m = strnlen(name_.c_str(), m);
      size_t size = TREE_JOIN_NAME_HEAD_SIZE + recordKeyLength_ + m;
      uint8_t* out = names_.room(number_, size);
      putLe32(out, ordinal_);
      putLe64(out + 4, place_);
      out[12] = static_cast<uint8_t>(recordKeyLength_);
      out[13] = static_cast<uint8_t>(m);
      std::memcpy(out + TREE_JOIN_NAME_HEAD_SIZE, recordKey_, recordKeyLength_);
      std::memcpy(out + TREE_JOIN_NAME_HEAD_SIZE + recordKeyLength_, name_.data(), m);
    }
    owned_ = false;
  }

  TreeJoin& join_;
  uint8_t number_;
  Part& part_;
  TreeInput& input_;
  const std::atomic<bool>* stop_;
  SpoolWriter defs_, refs_, names_;
  char line_[TREE_LINE_SIZE] = {};
  char key_[TREE_LINE_SIZE] = {};
  char recordKey_[TREE_JOIN_KEY_WIDTH + 1] = {};
  size_t recordKeyLength_ = 0;
  bool owned_ = false;
  uint32_t ordinal_ = 0;
  uint64_t place_ = 0;
  bool family_ = false;
  bool named_ = false;
  std::string name_;
};

TreeJoin::TreeJoin(TreeJoinRequest request) : request_(std::move(request)) {}

TreeJoin::~TreeJoin() = default;

uint32_t TreeJoin::global(uint8_t part, uint32_t ordinal) const { return parts_[part].first + ordinal; }

// Parts of about equal bytes, each from the first level-0 line at or after its share's
// start; false when the file cannot be read.
bool TreeJoin::splitParts() {
  struct stat info {};
  if (::stat(request_.path.c_str(), &info) != 0) return false;
  uint64_t size = static_cast<uint64_t>(info.st_size);
  size_t count = request_.parts;
  if (count == 0) {
    size_t threads = std::max(1u, std::thread::hardware_concurrency());
    count = std::min<uint64_t>({TREE_JOIN_MAX_PARTS, threads, std::max<uint64_t>(1, size / TREE_JOIN_PART_BYTES)});
  }
  // A file continued in volumes is read as one part (a volume is opened as it is met).
  if (volumeExists(request_.path, 0)) count = 1;
  count = std::min<size_t>(count, 255);
  std::vector<uint64_t> starts = {0};
  TreeInput input(request_.path.c_str());
  if (!input.ok()) return false;
  char line[TREE_LINE_SIZE];
  for (size_t k = 1; k < count; ++k) {
    uint64_t share = size * k / count;
    if (share <= starts.back()) continue;
    input.seek(share - 1);
    if (input.readLine(line) == 0) break;  // the rest of the line the share begins in
    uint64_t at = input.tell();
    while (input.readLine(line) > 0 && !levelZeroLine(line)) at = input.tell();
    if (input.tell() == at) break;  // no level-0 line after the share
    if (at > starts.back()) starts.push_back(at);
  }
  parts_.assign(starts.size(), Part{});
  for (size_t k = 0; k < starts.size(); ++k) {
    parts_[k].start = starts[k];
    if (k + 1 < starts.size()) parts_[k].stop = starts[k + 1];
  }
  return true;
}

bool TreeJoin::scan(core::Reporter* status) {
  defs_ = std::make_unique<TreeJoinSpool>(request_.besidePath, TREE_JOIN_PARTITIONS);
  refs_ = std::make_unique<TreeJoinSpool>(request_.besidePath, TREE_JOIN_PARTITIONS);
  names_ = std::make_unique<TreeJoinSpool>(request_.besidePath, parts_.size());
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<TreeInput>> inputs;
  for (size_t k = 0; k < parts_.size(); ++k) {
    inputs.push_back(std::make_unique<TreeInput>(request_.path.c_str(), kReadPages));
    if (!inputs.back()->ok()) return false;
    inputs.back()->failQuietly();
  }
  std::vector<char> done(parts_.size(), 0);
  auto readPart = [&](size_t k) {
    try {
      done[k] = Scanner(*this, static_cast<uint8_t>(k), *inputs[k], &stop).run();
    } catch (...) {  // memory the part cannot have: the file is walked instead
    }
    if (!done[k]) stop = true;
  };
  size_t started = runOnHelperThreads(parts_.size(), readPart, [&] { if (status) status->tick(); }, &stop);
  bool read = started == parts_.size();
  for (char d : done) read = d && read;
  defs_->check();
  refs_->check();
  names_->check();
  if (!read) return false;
  // Ordinals over all parts; what follows the trailer is no record (nor an individual).
  bool afterTrailer = false;
  individuals_.clear();
  for (Part& part : parts_) {
    part.first = records_;
    if (uint64_t(records_) + part.records >= kNoLabel - 1) return false;
    records_ += part.records;
    individuals_.resize((size_t(records_) + 63) / 64, 0);
    if (!afterTrailer)
      for (uint32_t o = 0; o < part.records; ++o)
        if (part.individuals[o >> 6] >> (o & 63) & 1) {
          uint32_t g = part.first + o;
          individuals_[g >> 6] |= uint64_t(1) << (g & 63);
        }
    trailer_ = std::min(trailer_, part.trailer);
    afterTrailer = afterTrailer || part.trailer != UINT64_MAX;
  }
  for (Part& part : parts_) std::vector<uint64_t>().swap(part.individuals);
  return true;
}

// The definitions of one partition in memory, its references streamed past them: an edge for
// each pointer to a record, a missing target for each other. False for a key defined twice.
bool TreeJoin::joinPartition(size_t p, JoinWorker& worker) {
  TreeJoinMemory& joinMemory_ = worker.memory;
  uint64_t bytes = defs_->bytes(p);
  size_t count = static_cast<size_t>(bytes / TREE_JOIN_DEF_SIZE);
  size_t slots = 16;
  while (slots < 2 * count) slots <<= 1;
  // The partition's definitions, then its table of definition + 1 (0: a free slot).
  size_t tableAt = (static_cast<size_t>(bytes) + 7) / 8 * 8;
  if (joinMemory_.size() < tableAt + slots * 4 && !joinMemory_.allocate(tableAt + slots * 4)) return false;
  uint8_t* defs = joinMemory_.data();
  uint32_t* table = reinterpret_cast<uint32_t*>(defs + tableAt);
  std::memset(table, 0, slots * 4);
  size_t filled = 0;
  defs_->forEachChunk(p, [&](const uint8_t* chunk, size_t n) {
    std::memcpy(defs + filled, chunk, n);
    filled += n;
  });
  size_t defined = 0;
  for (size_t i = 0; i < count; ++i) {
    TreeJoinKeyed d = treeJoinGetDef(defs + i * TREE_JOIN_DEF_SIZE);
    if (d.place > trailer_) continue;
    ++defined;
    for (size_t s = d.hash & (slots - 1);; s = (s + 1) & (slots - 1)) {
      if (table[s] == 0) {
        table[s] = static_cast<uint32_t>(i + 1);
        break;
      }
      TreeJoinKeyed o = treeJoinGetDef(defs + size_t(table[s] - 1) * TREE_JOIN_DEF_SIZE);
      if (o.hash == d.hash && o.key == d.key) return false;  // defined twice
    }
  }
  worker.defined += defined;
  // Edges from individuals apart from the others: the records the individuals reach are found
  // from the first alone, then from the second again and again.
  SpoolWriter family(*family_, 2), other(*other_, 2), missing(*missing_, 1);
  std::unique_ptr<SpoolWriter> links = links_ ? std::make_unique<SpoolWriter>(*links_, 1) : nullptr;
  refs_->forEachChunk(p, [&](const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at + TREE_JOIN_REF_SIZE <= n; at += TREE_JOIN_REF_SIZE) {
      TreeJoinKeyed r = treeJoinGetRef(bytes + at);
      if (r.place > trailer_) continue;
      uint32_t source = global(r.part, r.ordinal);
      uint32_t target = kNoLabel;
      if (!r.key.empty()) {
        for (size_t s = r.hash & (slots - 1); table[s] != 0; s = (s + 1) & (slots - 1)) {
          TreeJoinKeyed d = treeJoinGetDef(defs + size_t(table[s] - 1) * TREE_JOIN_DEF_SIZE);
          if (d.hash == r.hash && d.key == r.key) {
            target = global(d.part, d.ordinal);
            break;
          }
        }
      }
      if (target == kNoLabel) {
        uint8_t* out = missing.room(0, TREE_JOIN_MISSING_SIZE);
        putLe32(out, source);
        putLe64(out + 4, r.place);
        continue;
      }
      size_t from = isIndividual(source) ? 0 : 1;
      treeJoinPutEdge((r.family ? family : other).room(from, TREE_JOIN_EDGE_SIZE), source, target);
      if (links && r.family)
        treeJoinPutLink(links->room(0, TREE_JOIN_LINK_SIZE), source, target, r.place,
                        r.link | (from == 0 ? TREE_JOIN_FROM_INDIVIDUAL : 0));
    }
  });
  return true;
}

// The partitions on up to TREE_JOIN_THREADS threads, each taking the next partition left; this
// thread turns the status box meanwhile. A fatal error of a thread (a spool that cannot be
// read) ends the job here.
bool TreeJoin::join(core::Reporter* status) {
  family_ = std::make_unique<TreeJoinSpool>(request_.besidePath, 2);
  other_ = std::make_unique<TreeJoinSpool>(request_.besidePath, 2);
  missing_ = std::make_unique<TreeJoinSpool>(request_.besidePath, 1);
  if (request_.familyLinks) links_ = std::make_unique<TreeJoinSpool>(request_.besidePath, 1);
  size_t count = std::min<size_t>({TREE_JOIN_THREADS, std::max(1u, std::thread::hardware_concurrency()),
                                   std::max<size_t>(1, request_.parts ? request_.parts : parts_.size())});
  std::vector<JoinWorker> workers(count);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto joinAll = [&](JoinWorker& worker) {
    try {
      for (size_t p; !failed && (p = next++) < TREE_JOIN_PARTITIONS;)
        if (!joinPartition(p, worker)) failed = true;
    } catch (...) {
      worker.error = std::current_exception();
      failed = true;
    }
    worker.memory.free();
  };
  runOnHelperThreads(count, [&](size_t k) { joinAll(workers[k]); }, [&] { if (status) status->tick(); }, &failed);
  // Partitions no thread could take (no thread to be had) are joined here.
  if (!failed) joinAll(workers[0]);
  for (JoinWorker& w : workers)
    if (w.error) std::rethrow_exception(w.error);
  family_->check();
  other_->check();
  missing_->check();
  if (links_) links_->check();
  defs_.reset();
  refs_.reset();
  if (failed) return false;
  for (JoinWorker& w : workers) {
    definitions_ += w.defined;
  }
  // The definitions are the index's keys, or the file is one the index reads otherwise.
  return definitions_ == request_.records;
}

// The trees from the edges: the records a family links are one component (its root the least
// ordinal); each root holds the least individual that reaches the component; the labels flow
// along the other pointers until none changes; the labels that individuals hold of their
// own are the trees' starts, numbered in file order.
bool TreeJoin::mark(core::Reporter* status) {
  TreeJoinSlots& slot = trees_;
  uint32_t done = 0;
  auto edgesOf = [&](TreeJoinSpool& spool, size_t from, auto&& each) {
    spool.forEachChunk(from, [&](const uint8_t* bytes, size_t n) {
      for (size_t at = 0; at + TREE_JOIN_EDGE_SIZE <= n; at += TREE_JOIN_EDGE_SIZE) {
        if (status && ++done % kTickEvery == 0) status->tick();
        each(getLe32(bytes + at), getLe32(bytes + at + 4));
      }
    });
  };
  auto edges = [&](TreeJoinSpool& spool, auto&& each) {
    edgesOf(spool, 0, each);
    edgesOf(spool, 1, each);
  };
  // The records some individual reaches by the pointers as the file states them: a walk
  // follows a family link back only from one of them, so only their family links count from
  // either side.
  std::vector<uint64_t> reached = individuals_;
  auto isReached = [&](uint32_t r) { return (reached[r >> 6] >> (r & 63) & 1) != 0; };
  auto reach = [&](uint32_t u, uint32_t v) {
    if (!isReached(u) || isReached(v)) return false;
    reached[v >> 6] |= uint64_t(1) << (v & 63);
    return true;
  };
  edgesOf(*family_, 0, reach);
  edgesOf(*other_, 0, reach);
  for (bool more = true; more;) {
    more = false;
    auto further = [&](uint32_t u, uint32_t v) { more = reach(u, v) || more; };
    edgesOf(*family_, 1, further);
    edgesOf(*other_, 1, further);
  }
  if (!request_.oneSidedLinks) {
    // Refused where a family link of a reached record is stated from one side only: the walk
    // would tell split all the link back, in the order it found it.
    uint64_t sums[4] = {0, 0, 0, 0};
    edges(*family_, [&](uint32_t a, uint32_t b) {
      if (!isReached(a)) return;
      sums[0] += mixPair(a, b, kSeedOne);
      sums[1] += mixPair(b, a, kSeedOne);
      sums[2] += mixPair(a, b, kSeedTwo);
      sums[3] += mixPair(b, a, kSeedTwo);
    });
    if (sums[0] != sums[1] || sums[2] != sums[3]) return false;
  }
  giveBackFreeMemory();  // what the index's build and the scan freed: the slots are the peak
  if (!slot.reset(records_)) return false;
  for (uint32_t r = 0; r < records_; ++r) slot.set(r, r);
  auto findRoot = [&](uint32_t x) {
    for (uint32_t up = slot.get(x); up != x; up = slot.get(x)) {
      uint32_t above = slot.get(up);
      slot.set(x, above);  // halves the path
      x = above;
    }
    return x;
  };
  auto unite = [&](uint32_t a, uint32_t b) {
    if (!isReached(a)) return;
    uint32_t ra = findRoot(a), rb = findRoot(b);
    if (ra < rb)
      slot.set(rb, ra);
    else if (rb < ra)
      slot.set(ra, rb);
  };
  // The links of a chunk, the slots of those kLookAhead links on asked for meanwhile.
  auto uniteAll = [&](size_t from) {
    constexpr size_t kLookAhead = 16;
    family_->forEachChunk(from, [&](const uint8_t* bytes, size_t n) {
      size_t count = n / TREE_JOIN_EDGE_SIZE;
      for (size_t i = 0; i < count; ++i) {
        if (i + kLookAhead < count) {
          const uint8_t* ahead = bytes + (i + kLookAhead) * TREE_JOIN_EDGE_SIZE;
          slot.prefetch(getLe32(ahead));
          slot.prefetch(getLe32(ahead + 4));
        }
        if (status && ++done % kTickEvery == 0) status->tick();
        unite(getLe32(bytes + i * TREE_JOIN_EDGE_SIZE), getLe32(bytes + i * TREE_JOIN_EDGE_SIZE + 4));
      }
    });
  };
  // The individuals' links first, then every record straight to its root, so that the
  // families' links, mostly the same links stated from the other side, find roots at once.
  uniteAll(0);
  for (uint32_t r = 0; r < records_; ++r)
    if (uint32_t up = slot.get(r); up != r) slot.set(r, slot.get(up));
  uniteAll(1);
  std::vector<uint64_t>().swap(reached);
  // Every record straight to its root (a parent's ordinal is below its child's); a root then
  // holds its component's label instead, told apart by its bit in roots.
  const uint32_t none = slot.none();
  std::vector<uint64_t> roots((size_t(records_) + 63) / 64, 0);
  auto isRoot = [&](uint32_t r) { return (roots[r >> 6] >> (r & 63) & 1) != 0; };
  for (uint32_t r = 0; r < records_; ++r) {
    uint32_t up = slot.get(r);
    if (up == r) {
      roots[r >> 6] |= uint64_t(1) << (r & 63);
      slot.set(r, none);
    } else if (!isRoot(up)) {
      slot.set(r, slot.get(up));
    }
  }
  auto rootOf = [&](uint32_t r) { return isRoot(r) ? r : slot.get(r); };
  for (uint32_t r = 0; r < records_; ++r) {
    if (!(individuals_[r >> 6] >> (r & 63) & 1)) continue;
    uint32_t root = rootOf(r);
    if (slot.get(root) == none) slot.set(root, r);
  }
  for (bool changed = true; changed;) {
    changed = false;
    edges(*other_, [&](uint32_t u, uint32_t v) {
      uint32_t lu = slot.get(rootOf(u));
      uint32_t rv = rootOf(v);
      if (lu < slot.get(rv)) {
        slot.set(rv, lu);
        changed = true;
      }
    });
  }
  // Each record's label, then its tree: the rank of its label among the starts.
  for (uint32_t r = 0; r < records_; ++r)
    if (!isRoot(r)) slot.set(r, slot.get(slot.get(r)));
  std::vector<uint64_t>().swap(roots);
  // The individuals that hold their own labels start the trees.
  for (uint32_t r = 0; r < records_; ++r)
    if ((individuals_[r >> 6] >> (r & 63) & 1) && slot.get(r) != r) individuals_[r >> 6] &= ~(uint64_t(1) << (r & 63));
  starts_.swap(individuals_);
  std::vector<uint32_t> before(starts_.size() + 1, 0);  // starts in the words before each
  for (size_t w = 0; w < starts_.size(); ++w)
    before[w + 1] = before[w] + static_cast<uint32_t>(__builtin_popcountll(starts_[w]));
  treeCount_ = static_cast<int32_t>(before.back());
  for (uint32_t r = 0; r < records_; ++r) {
    uint32_t label = slot.get(r);
    if (label == none) {
      slot.set(r, 0);
      continue;
    }
    uint64_t below = starts_[label >> 6] & ((uint64_t(1) << (label & 63)) - 1);
    slot.set(r, before[label >> 6] + static_cast<uint32_t>(__builtin_popcountll(below)) + 1);
  }
  slot.narrow(records_, static_cast<uint32_t>(treeCount_));
  if (status) status->tick();
  // With every family link stated from both sides, only another pointer can lead from one
  // tree into another.
  if (!request_.oneSidedLinks)
    edges(*other_, [&](uint32_t u, uint32_t v) {
      if (slot.get(u) != 0 && slot.get(v) != slot.get(u)) touch_ = true;
    });
  family_.reset();
  other_.reset();
  return true;
}

// The pointer to a missing record that the walk meets first: in the first tree that holds
// one, the first such line of its record; false when the tree has such lines in more than
// one record (the walk's order would tell which it meets first).
bool TreeJoin::findMissing() {
  uint32_t best = 0;  // the first tree with a missing record's pointer
  uint32_t source = 0;
  uint64_t place = UINT64_MAX;
  bool apart = false;  // more than one record of that tree has one
  missing_->forEachChunk(0, [&](const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at + TREE_JOIN_MISSING_SIZE <= n; at += TREE_JOIN_MISSING_SIZE) {
      uint32_t from = getLe32(bytes + at);
      uint64_t line = getLe64(bytes + at + 4);
      uint32_t tree = trees_.get(from);
      if (tree == 0 || (best != 0 && tree > best)) continue;
      if (best == 0 || tree < best) {
        best = tree;
        source = from;
        place = line;
        apart = false;
      } else if (from != source) {
        apart = true;
      } else {
        place = std::min(place, line);
      }
    }
  });
  missing_.reset();
  missingPlace_ = place;
  return !apart;
}

bool TreeJoin::run(core::Reporter* status) {
  if (!splitParts() || parts_.empty()) return false;
  if (!scan(status)) return false;
  if (!join(status)) return false;
  if (!mark(status)) return false;
  return findMissing();
}

void TreeJoin::forEachListed(const std::function<void(int32_t, const char*, uint64_t, const char*, bool)>& each) {
  char key[TREE_JOIN_KEY_WIDTH + 1];
  char name[REPORT_NAME_WIDTH + 1];
  std::vector<uint8_t> held;
  for (size_t part = 0; part < parts_.size(); ++part) {
    held.clear();
    names_->forEachChunk(part, [&](const uint8_t* bytes, size_t n) {
      held.insert(held.end(), bytes, bytes + n);
      size_t at = 0;
      while (held.size() - at >= TREE_JOIN_NAME_HEAD_SIZE) {
        size_t k = held[at + 12], m = held[at + 13];
        if (held.size() - at < TREE_JOIN_NAME_HEAD_SIZE + k + m) break;
        uint32_t ordinal = getLe32(&held[at]);
        uint64_t place = getLe64(&held[at + 4]);
        std::memcpy(key, &held[at + TREE_JOIN_NAME_HEAD_SIZE], k);
        key[k] = '\0';
        std::memcpy(name, &held[at + TREE_JOIN_NAME_HEAD_SIZE + k], m);
        name[m] = '\0';
        at += TREE_JOIN_NAME_HEAD_SIZE + k + m;
        if (place > trailer_) continue;
        uint32_t r = global(static_cast<uint8_t>(part), ordinal);
        int32_t tree = static_cast<int32_t>(trees_.get(r));
        if (tree != 0) each(tree, key, place, name, isStart(r));
      }
      held.erase(held.begin(), held.begin() + static_cast<long>(at));
    });
  }
  if (!request_.familyLinks) trees_.reset(0);
  std::vector<uint64_t>().swap(starts_);
  names_.reset();
}

std::vector<TreeJoinPartStart> TreeJoin::partStarts() const {
  std::vector<TreeJoinPartStart> out;
  for (const Part& part : parts_) out.push_back({part.start, part.first});
  return out;
}

void TreeJoin::forEachFamilyLink(const std::function<void(const uint8_t*, size_t)>& each) {
  if (links_) links_->forEachChunk(0, each);
}

}  // namespace stirpex::trees
