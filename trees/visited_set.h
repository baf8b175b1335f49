// The records a walk has collected: xref key -> visit value (the tree number of
// the tree report, 0 for a split). A record of the index's xref map is kept by
// its ordinal (in a plain array of 4 bytes a record of the file once the set is
// large, so that a whole file costs no more);
// any other key in a compact table in process memory that also keeps each
// record's offset.
// The entries are listed in the order of their records in the file.
// An entry can be claimed once, by the walk that read its record at the indexed
// place: the tree report lists such records as they are walked and reads only
// the others again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "index/xref_index.h"

namespace stirpex::trees {

// The set keeps its entries of the xref map's keys in an array of one entry for each record
// of the file once it holds more than this share of them.
constexpr uint32_t TREE_VISITED_DENSE_SHARE = 16;

// The ordinal argument of a key not yet looked up in the xref map.
constexpr uint32_t TREE_ORDINAL_UNKNOWN = UINT32_MAX - 1;

class TreeVisitedSet {
 public:
  // A set for walks over the file that index indexes (null: every key is kept by its text).
  explicit TreeVisitedSet(const index::XrefIndex* index = nullptr);
  ~TreeVisitedSet();
  TreeVisitedSet(const TreeVisitedSet&) = delete;
  TreeVisitedSet& operator=(const TreeVisitedSet&) = delete;

  // Visit value of key, or -1 when absent. ordinal: the key's in the index's xref map
  // (GED_XREF_NONE when it is not there), when known.
  int32_t find(const char* key, uint32_t ordinal = TREE_ORDINAL_UNKNOWN);
  // Inserts a new key with its value and record offset; false when the key was there
  // (or the table refused it).
  bool insert(const char* key, int32_t value, uint64_t offset,
              uint32_t ordinal = TREE_ORDINAL_UNKNOWN);
  uint32_t size() const { return count_; }
  // find() and insert() of a key by its ordinal in the index's xref map (one that is there).
  int32_t findMapped(uint32_t ordinal) const { return mappedValue(ordinal); }
  bool insertMapped(uint32_t ordinal, int32_t value) {
    if (dense_.empty() || ordinal >= dense_.size() || value < 0) return insertMappedSlowly(ordinal, value);
    if (dense_[ordinal] >= 0) return false;
    dense_[ordinal] = value;
    ++count_;
    return true;
  }
  // Keeps the entries of the xref map's keys in the array of one for each record from the
  // start: for a set that comes to hold most records of the file.
  void denseFromStart();
  // Claims key's entry when its offset is offset and it was not claimed before: its value;
  // -1 when absent, another copy of a duplicated xref, or claimed already.
  // ordinal: of the key the walk expects there, when known (it is checked against key).
  int32_t claim(const char* key, uint64_t offset, uint32_t ordinal = TREE_ORDINAL_UNKNOWN);
  // Calls visit(key, value, offset, claimed) for every entry, in the order of the records'
  // offsets (those without a known offset, UINT64_MAX, last).
  void forEach(const std::function<void(const char*, int32_t, uint64_t, bool)>& visit);

 private:
  struct Entry {
    uint32_t keyAt;  // first byte of the key (NUL-terminated) in keys_
    uint32_t keyLength;
    int32_t value;
    bool claimed;
    uint64_t offset;  // place of the record (see TreeInput)
  };
  // Open addressing: the key's hash and its entry number + 1 (0 for a free slot).
  struct Slot {
    uint32_t hash = 0;
    uint32_t entry = 0;
  };
  // Ordinal of key in the index's xref map, or GED_XREF_NONE.
  uint32_t ordinalOf(const char* key, size_t length, uint32_t known = TREE_ORDINAL_UNKNOWN) const;
  // Entry number of key, or -1.
  long lookup(const char* key, uint32_t hash, size_t length) const;
  void grow();

  const index::GedXrefMap* map_;  // the index's xref map, or null
  uint32_t count_ = 0;
  // Entries of keys of the xref map: by ordinal in a table of their own while they are few
  // (a small tree of a large file), in arrays with a place for every record of the file past
  // that (values, -1 for none, and claimed flags).
  // The value of ordinal's entry, or -1; its claimed flag into *claimed when given.
  int32_t mappedValue(uint32_t ordinal, bool* claimed = nullptr) const;
  // Sets ordinal's entry claimed.
  void claimMapped(uint32_t ordinal);
  void addMapped(uint32_t ordinal, int32_t value);
  bool insertMappedSlowly(uint32_t ordinal, int32_t value);
  // The entries while they are few: open addressing by ordinal, at most three quarters of the
  // slots taken.
  struct SparseSlot {
    uint32_t ordinal = UINT32_MAX;  // UINT32_MAX: a free slot
    int32_t value = -1;
    bool claimed = false;
  };
  // The slot of ordinal, or the free slot where it would go.
  SparseSlot& sparseSlot(uint32_t ordinal);
  const SparseSlot& sparseSlot(uint32_t ordinal) const {
    return const_cast<TreeVisitedSet*>(this)->sparseSlot(ordinal);
  }
  std::vector<SparseSlot> sparse_;
  size_t sparseCount_ = 0;
  std::vector<int32_t> dense_;
  std::vector<bool> denseClaimed_;
  std::string keys_;
  std::deque<Entry> entries_;  // grows without moving what it holds
  std::vector<Slot> slots_;
};

}  // namespace stirpex::trees
