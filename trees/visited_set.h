// The records a walk has collected: xref key -> visit value. A split keeps
// them in a GedHashTable, whose iteration order is the order of the records
// in the new file; the tree report, which sorts its lines, keeps them in
// memory with each record's offset, so that no table work is repeated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/hash_table.h"

// Little-endian 4-byte codes of the sets' values and of the omit set's offsets.
void treeEncode32(uint32_t value, unsigned char out[4]);
uint32_t treeDecode32(const unsigned char in[4]);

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
  // Calls visit(key, value, offset) for every entry in the set's order; offset is
  // UINT32_MAX where the set does not keep it.
  void forEach(const std::function<void(const char*, int32_t, uint32_t)>& visit);

 private:
  struct Entry {
    int32_t value;
    uint32_t offset;
  };
  bool inTable_;
  GedHashTable table_;
  std::unordered_map<std::string, Entry> entries_;
  std::vector<const std::pair<const std::string, Entry>*> order_;
};
