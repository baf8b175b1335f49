// The records a walk has collected: xref key -> visit value. A split keeps
// them in a GedHashTable, whose iteration order is the order of the records
// in the new file; the tree report, which sorts its lines, keeps them in
// memory with each record's offset, so that no table work is repeated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <deque>
#include <vector>

#include "index/hash_table.h"

// Little-endian 4-byte codes of the sets' values and of the omit set's offsets.
void treeEncode32(uint32_t value, unsigned char out[4]);
uint32_t treeDecode32(const unsigned char in[4]);

// What a walk noted of a record while it read it (sets in process memory only).
struct TreeRecordNote {
  bool walked = false;  // the walk read the record from its level-0 line
  bool family = false;  // its tag is FAM
  bool named = false;   // a NAME line was met
  std::string name;     // value of the first NAME line after the level-0 line, trimmed
};

class TreeVisitedSet {
 public:
  // A set in a memory table of gedhash_prime_below(buckets) buckets under budget.
  TreeVisitedSet(uint32_t buckets, int32_t budget);
  // A set in process memory; iteration in insertion order.
  TreeVisitedSet();
  ~TreeVisitedSet();
  TreeVisitedSet(const TreeVisitedSet&) = delete;
  TreeVisitedSet& operator=(const TreeVisitedSet&) = delete;

  // Visit value of key, or -1 when absent.
  int32_t find(const char* key);
  // Inserts a new key with its value and record offset; false when the key was there.
  bool insert(const char* key, int32_t value, uint32_t offset);
  uint32_t size() const;
  // The note of key's record, or null (absent, or a set in a table).
  TreeRecordNote* note(const char* key);
  // Calls visit(key, value, offset, note) for every entry in the set's order; offset is
  // UINT32_MAX and note null where the set does not keep them.
  void forEach(
      const std::function<void(const char*, int32_t, uint32_t, const TreeRecordNote*)>& visit);

 private:
  struct Entry {
    std::string key;
    int32_t value;
    uint32_t offset;
    TreeRecordNote note;
  };
  // Open addressing over the entries: hash and entry number + 1 (0 for a free slot).
  struct Slot {
    uint64_t hash = 0;
    uint32_t entry = 0;
  };
  Entry* lookup(const char* key, uint64_t hash, size_t length);
  void grow();

  bool inTable_;
  GedHashTable table_;
  std::deque<Entry> entries_;  // in insertion order; never moved
  std::vector<Slot> slots_;
};
