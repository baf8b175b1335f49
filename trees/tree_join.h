// TreeJoin: the trees of a file too large for the xref map, marked without a
// walk that jumps through the file. One sequential read (in parts, on threads)
// numbers the records in file order and writes their definitions and pointer
// lines into hash partitions of temporary files (tree_join_format.h); a hash
// join per partition turns the pointers into edges between ordinals. The trees
// then follow from the edges alone: a family link counts from either side, any
// other pointer from its own, so the records linked by families are joined by
// a union-find, and the least individual that reaches each record (its tree's
// first, in file order) flows along the other pointers in sequential passes.
// The trees so marked are those of the walk of the list of trees, repeated
// until it finds no family link into a tree marked before it.
//
// The join stands for the file only where each record is the run of lines from
// its level-0 line to the next (no line cut in pieces, no key defined twice or
// too long for its record, the definitions as many as the index holds); where
// not, or where the first missing record's pointer cannot be told without the
// walk's order, run() is false and the file is walked.
#pragma once

#include <atomic>
#include <cstring>
#include <exception>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

class TreeTempFile;
class TreeJoinSpool;

// Bytes of anonymous memory of the system's own, given back whole when freed (a heap keeps
// what is freed for later, and then the marking's peak would hold the scan's buffers too).
class TreeJoinMemory {
 public:
  TreeJoinMemory() = default;
  ~TreeJoinMemory() { free(); }
  TreeJoinMemory(const TreeJoinMemory&) = delete;
  TreeJoinMemory& operator=(const TreeJoinMemory&) = delete;
  // Zeroed bytes, at least size of them (what was held before freed); false without memory.
  bool allocate(size_t size);
  void free();
  // Gives back what lies past the first size bytes.
  void shrink(size_t size);
  uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// A number for each record, in as few whole bytes as the records' count needs (three up to
// 16,777,214 records, else four), so that the marking of ten million records fits its memory.
class TreeJoinSlots {
 public:
  // Slots for count records, each 0; false without memory for them.
  bool reset(uint32_t count) {
    width_ = count < (1u << 24) - 1 ? 3 : 4;
    memory_.free();
    return count == 0 || memory_.allocate(size_t(count) * width_ + 1);  // a byte more for a 4-byte load
  }
  // The value past every ordinal: what no record is.
  uint32_t none() const { return width_ == 3 ? (1u << 24) - 1 : UINT32_MAX; }
  uint32_t get(uint32_t i) const {
    uint32_t v;
    std::memcpy(&v, memory_.data() + size_t(i) * width_, 4);
    return width_ == 4 ? v : v & ((1u << (8 * width_)) - 1);
  }
  // Asks for slot i's memory ahead of its use (a hint).
  void prefetch(uint32_t i) const { __builtin_prefetch(memory_.data() + size_t(i) * width_); }
  void set(uint32_t i, uint32_t value) {
    uint8_t* p = memory_.data() + size_t(i) * width_;
    for (size_t b = 0; b < width_; ++b) p[b] = static_cast<uint8_t>(value >> (8 * b));
  }
  // One byte a slot from now on where every value of the count slots is below 255, two where
  // below 65535 (the trees' numbers, mostly), the rest given back.
  void narrow(uint32_t count, uint32_t largest) {
    size_t width = largest < 0xFF ? 1 : largest < 0xFFFF ? 2 : width_;
    if (width >= width_) return;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t v = get(i);
      uint8_t* p = memory_.data() + size_t(i) * width;
      for (size_t b = 0; b < width; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
    }
    width_ = width;
    memory_.shrink(size_t(count) * width + 4);
  }

 private:
  TreeJoinMemory memory_;
  size_t width_ = 4;
};

// Parts a large file is read in at most, and bytes a part has at least.
constexpr size_t TREE_JOIN_MAX_PARTS = 6;
constexpr uint64_t TREE_JOIN_PART_BYTES = uint64_t(16) << 20;
// Bytes of a file past which a map of one byte holds too few of its keys to be worth its
// memory: a key takes about 24 bytes of the map and a record about 200 of a file, so the map
// holds at most three quarters of the keys of a file of 12 bytes for each of its bytes.
constexpr uint64_t TREE_JOIN_BYTES_PER_MAP_BYTE = 12;
// The report's sort past the map: bytes of a block and runs of a merge pass (10,000,000 lines
// of 75 bytes make 90 runs, one pass; the block and the runs' read-ahead take 8 MiB each).
constexpr uint32_t TREE_JOIN_SORT_BLOCK = 8u << 20;
constexpr uint32_t TREE_JOIN_SORT_FAN_IN = 128;
// Threads the partitions are joined on at most: each holds one partition's definitions.
constexpr size_t TREE_JOIN_THREADS = 3;
// Hash partitions of the definitions and the references.
constexpr size_t TREE_JOIN_PARTITIONS = 64;

// What the join is asked for.
struct TreeJoinRequest {
  std::string path;        // the file read (a UTF-16 file's UTF-8 copy)
  std::string besidePath;  // the temporary files go beside it
  uint64_t records = 0;    // keys the file's index holds
  size_t parts = 0;        // parts the file is read in; 0: as its size calls for
  bool oneSidedLinks = true;  // false: refused where a family link is stated from one side only
};

class TreeJoin {
 public:
  explicit TreeJoin(TreeJoinRequest request);
  ~TreeJoin();
  TreeJoin(const TreeJoin&) = delete;
  TreeJoin& operator=(const TreeJoin&) = delete;

  // Reads and joins the file and marks its trees; status turns meanwhile (where the user may
  // stop the job). False when the file needs the walk. A temporary file that cannot be
  // written is fatal (core::Error naming it).
  bool run(core::Reporter* status);

  // The line of the first pointer to a missing record that the walk meets, or UINT64_MAX.
  uint64_t missingPlace() const { return missingPlace_; }
  // Whether a pointer of some tree leads to a record of another; told only where family links
  // stated from one side are refused (a split of all trees follows).
  bool treesTouch() const { return touch_; }
  // Calls each(tree, key, place, name, first) for every record of a tree that is no FAM
  // record, in file order (name cut to what a report line shows; first for the individual
  // that starts its tree), then lets go of the trees.
  void forEachListed(const std::function<void(int32_t, const char*, uint64_t, const char*, bool)>& each);

 private:
  struct Part;
  class Scanner;
  bool splitParts();
  bool scan(core::Reporter* status);
  bool join(core::Reporter* status);
  struct JoinWorker;
  bool joinPartition(size_t partition, JoinWorker& worker);
  bool mark(core::Reporter* status);
  bool findMissing();
  bool isIndividual(uint32_t ordinal) const { return individuals_[ordinal >> 6] >> (ordinal & 63) & 1; }
  bool isStart(uint32_t ordinal) const { return starts_[ordinal >> 6] >> (ordinal & 63) & 1; }
  uint32_t global(uint8_t part, uint32_t ordinal) const;

  TreeJoinRequest request_;
  std::vector<Part> parts_;
  std::unique_ptr<TreeJoinSpool> defs_, refs_, names_, family_, other_, missing_;
  uint64_t trailer_ = UINT64_MAX;  // place of the trailer's line: nothing after it is a record
  uint32_t records_ = 0;           // ordinals over all parts
  uint64_t definitions_ = 0;       // records before the trailer
  std::vector<uint64_t> individuals_;  // a bit per ordinal
  // What one thread of the join holds: a partition's definitions and their table, what it
  // counted, and what ended it.
  struct JoinWorker {
    TreeJoinMemory memory;
    uint64_t defined = 0;
    std::exception_ptr error;
  };
  TreeJoinSlots trees_;  // by ordinal: a parent, a label, then the tree number
  std::vector<uint64_t> starts_;  // a bit per ordinal: the individuals that start trees
  int32_t treeCount_ = 0;
  uint64_t missingPlace_ = UINT64_MAX;
  bool touch_ = false;
};

}  // namespace stirpex::trees
