// The records a walk has collected: xref key -> visit value. Membership is
// answered from a compact table in process memory that also keeps each
// record's offset. A split also enters every key into a GedHashTable, whose
// iteration order is the order of the records in the new file; the tree
// report, which sorts its lines, iterates in insertion order and keeps a
// note of each record's tag and name, read while it was walked.
// The memory table holds at most a fixed number of entries, so memory stays
// flat however large the tree: later records go to an overflow GedHashTable
// with value and offset (a split still enters them in its own table too) and
// get no note (their tag and name are read again when listed).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "index/hash_table.h"

// What a walk noted of a record while it read it (report sets only).
struct TreeRecordNote {
  bool walked = false;  // the walk read the record from its level-0 line
  bool family = false;  // its tag is FAM
  bool named = false;   // a NAME line was met
  std::string name;     // value of the first NAME line after the level-0 line, trimmed
};

// Entries the memory table holds before further ones go to a GedHashTable only.
constexpr uint32_t TREE_VISITED_MEMORY_ENTRIES = 16384;
// Buckets and memory budget of the overflow table.
constexpr uint32_t TREE_VISITED_OVERFLOW_BUCKETS = 4099;
constexpr int32_t TREE_VISITED_OVERFLOW_BUDGET = 60000;
// Data of an entry past the memory table: value, then offset (8 bytes), little-endian.
constexpr uint16_t TREE_VISITED_FULL_DATA = 12;

class TreeVisitedSet {
 public:
  // A split's set: also a memory table of gedhash_prime_below(buckets) buckets under budget.
  TreeVisitedSet(uint32_t buckets, int32_t budget);
  // A report's set: iteration in insertion order, with notes.
  TreeVisitedSet();
  ~TreeVisitedSet();
  TreeVisitedSet(const TreeVisitedSet&) = delete;
  TreeVisitedSet& operator=(const TreeVisitedSet&) = delete;

  // Visit value of key, or -1 when absent.
  int32_t find(const char* key);
  // Inserts a new key with its value and record offset; false when the key was there
  // (or the table refused it).
  bool insert(const char* key, int32_t value, uint64_t offset);
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()) + overflowCount_; }
  // Sets how many entries the memory table may hold (before the first insert).
  void limitMemoryEntries(uint32_t entries) { memoryLimit_ = entries; }
  // The note of key's record when its entry's offset is offset; else null (absent, another
  // copy of a duplicated xref, or a split's set).
  TreeRecordNote* note(const char* key, uint64_t offset);
  // Calls visit(key, value, offset, note) for every entry in the set's order; offset is
  // UINT64_MAX where it is not known, note null for a split's set.
  void forEach(
      const std::function<void(const char*, int32_t, uint64_t, const TreeRecordNote*)>& visit);

 private:
  struct Entry {
    uint32_t keyAt;  // first byte of the key (NUL-terminated) in keys_
    uint32_t keyLength;
    int32_t value;
    uint64_t offset;  // place of the record (see TreeInput)
  };
  // Open addressing: the key's hash and its entry number + 1 (0 for a free slot).
  struct Slot {
    uint32_t hash = 0;
    uint32_t entry = 0;
  };
  // Entry number of key, or -1.
  long lookup(const char* key, uint32_t hash, size_t length) const;
  void grow();
  // The overflow table (made on first use).
  GedHashTable* overflow();
  // Value and offset of key in the overflow store; false when absent.
  bool findOverflow(const char* key, int32_t* value, uint64_t* offset);
  void forEachInTable(
      const std::function<void(const char*, int32_t, uint64_t, const TreeRecordNote*)>& visit,
      GedHashTable* table, bool lookupOffsets);

  bool inTable_;
  GedHashTable table_;
  bool hasOverflow_ = false;  // overflow_ was made
  GedHashTable overflow_;
  uint32_t overflowCount_ = 0;
  uint32_t memoryLimit_ = TREE_VISITED_MEMORY_ENTRIES;
  std::string keys_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::deque<TreeRecordNote> notes_;  // one per entry (report sets); never moved
};
