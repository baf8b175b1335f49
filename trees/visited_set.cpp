/*
 * Keeps xref keys with their visit values in two stores: a key with an ordinal in the xref map
 * goes by that ordinal, any other by its hashed text. The ordinal store starts as a small hash
 * table and moves once into flat arrays; a non-empty dense_ tells that the arrays are in force.
 * Nothing is ever removed, so a probe may stop at the first free slot. An entry must be inserted
 * before it can be claimed, and forEach() merges both stores into file order.
 */
#include "trees/visited_set.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/fnv_hash.h"
#include "index/xref_map.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

// Folds the high half into the low one, since the slot index is taken from the low bits.
uint32_t keyHash(const char* key, size_t length) {
  uint64_t h = fnv1a(key, length);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

TreeVisitedSet::TreeVisitedSet(const index::XrefIndex* index) : map_(index ? index->map() : nullptr) {}

TreeVisitedSet::~TreeVisitedSet() = default;

// For an absent ordinal *claimed may stay unwritten, so callers set it to false first.
int32_t TreeVisitedSet::mappedValue(uint32_t ordinal, bool* claimed) const {
  if (!dense_.empty()) {
    if (ordinal >= dense_.size()) return -1;
    if (claimed) *claimed = denseClaimed_[ordinal];
    return dense_[ordinal];
  }
  // An empty table has no slot to probe, so this test must come before sparseSlot().
  if (sparseCount_ == 0) return -1;
  const SparseSlot& slot = sparseSlot(ordinal);
  if (slot.ordinal != ordinal) return -1;
  if (claimed) *claimed = slot.claimed;
  return slot.value;
}

// Needs a table whose size is a power of two with at least one free slot, or the probe would not
// end.
TreeVisitedSet::SparseSlot& TreeVisitedSet::sparseSlot(uint32_t ordinal) {
  size_t mask = sparse_.size() - 1;
  // The multiplication spreads neighbouring ordinals: in 64 slots, ordinal 1 starts at slot 57,
  // then tries 58 and so on, wrapping at the end.
  for (size_t i = (uint64_t(ordinal) * 0x9E3779B97F4A7C15ull >> 32) & mask;; i = (i + 1) & mask)
    if (sparse_[i].ordinal == ordinal || sparse_[i].ordinal == UINT32_MAX) return sparse_[i];
}

void TreeVisitedSet::claimMapped(uint32_t ordinal) {
  if (!dense_.empty())
    denseClaimed_[ordinal] = true;
  else
    sparseSlot(ordinal).claimed = true;
}

// Callers have checked that ordinal is new and in range. With 1600 records the limit is 100, so
// the 101st entry moves the set to the arrays.
void TreeVisitedSet::addMapped(uint32_t ordinal, int32_t value) {
  if (dense_.empty() && sparseCount_ + 1 > map_->ordinals() / TREE_VISITED_DENSE_SHARE) {
    // Many of the file's records: a place for each record of the file, by ordinal.
    dense_.assign(map_->ordinals(), -1);
    denseClaimed_.assign(map_->ordinals(), false);
    for (const SparseSlot& slot : sparse_) {
      if (slot.ordinal == UINT32_MAX) continue;
      dense_[slot.ordinal] = slot.value;
      denseClaimed_[slot.ordinal] = slot.claimed;
    }
    // Swapping with a temporary gives the memory back, which clear() would not.
    std::vector<SparseSlot>().swap(sparse_);
    sparseCount_ = 0;
  }
  if (!dense_.empty()) {
    dense_[ordinal] = value;
    return;
  }
  // Of 64 slots 48 may be taken; the 49th entry doubles the table first.
  if (4 * (sparseCount_ + 1) > 3 * sparse_.size()) {
    std::vector<SparseSlot> old(sparse_.empty() ? 64 : 2 * sparse_.size());
    // The swap comes first because sparseSlot() probes sparse_, now the larger, empty table.
    old.swap(sparse_);
    for (const SparseSlot& slot : old)
      if (slot.ordinal != UINT32_MAX) sparseSlot(slot.ordinal) = slot;
  }
  sparseSlot(ordinal) = SparseSlot{ordinal, value, false};
  ++sparseCount_;
}

// A known ordinal is returned unchecked, GED_XREF_NONE included; an empty key always goes to the
// text table.
uint32_t TreeVisitedSet::ordinalOf(const char* key, size_t length, uint32_t known) const {
  if (!map_ || length == 0) return GED_XREF_NONE;
  if (known != TREE_ORDINAL_UNKNOWN) return known;
  return map_->find(key, length);
}

long TreeVisitedSet::lookup(const char* key, uint32_t hash, size_t length) const {
  if (slots_.empty()) return -1;
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0) return -1;
    const Entry& e = entries_[slot.entry - 1];
    if (slot.hash == hash && e.keyLength == length &&
        std::memcmp(keys_.data() + e.keyAt, key, length) == 0)
      return static_cast<long>(slot.entry - 1);
  }
}

// Slots carry their hash, so they are placed anew without reading the keys, and entry numbers stay
// as they were.
void TreeVisitedSet::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    size_t i = s.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

int32_t TreeVisitedSet::find(const char* key, uint32_t known) {
  size_t length = std::strlen(key);
  uint32_t ordinal = ordinalOf(key, length, known);
  if (ordinal != GED_XREF_NONE) return mappedValue(ordinal);
  long n = lookup(key, keyHash(key, length), length);
  return n >= 0 ? entries_[n].value : -1;
}

// Does nothing once an ordinal entry exists; entries kept by text do not matter.
void TreeVisitedSet::denseFromStart() {
  if (!map_ || !dense_.empty() || sparseCount_ > 0) return;
  dense_.assign(map_->ordinals(), -1);
  denseClaimed_.assign(map_->ordinals(), false);
}

// Negative values are refused because -1 marks an absent entry.
bool TreeVisitedSet::insertMappedSlowly(uint32_t ordinal, int32_t value) {
  if (!map_ || ordinal >= map_->ordinals() || value < 0 || mappedValue(ordinal) >= 0) return false;
  addMapped(ordinal, value);
  ++count_;
  return true;
}

// For a key with an ordinal, offset is not stored: the map's own place serves instead.
bool TreeVisitedSet::insert(const char* key, int32_t value, uint64_t offset, uint32_t known) {
  size_t length = std::strlen(key);
  uint32_t ordinal = ordinalOf(key, length, known);
  if (ordinal != GED_XREF_NONE) {
    if (ordinal >= map_->ordinals() || value < 0 || mappedValue(ordinal) >= 0) return false;
    addMapped(ordinal, value);
    ++count_;
    return true;
  }
  uint32_t hash = keyHash(key, length);
  if (lookup(key, hash, length) >= 0) return false;
  // The first insert makes 1024 slots, and the 769th entry doubles them.
  if (4 * (entries_.size() + 1) > 3 * slots_.size()) grow();
  // keyAt is the length of keys_ before the append below, so this order matters.
  entries_.push_back(Entry{static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(length), value,
                           false, offset});
  keys_.append(key, length + 1);
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  // The size after the push is the entry's number plus one, which leaves 0 for free slots.
  slots_[i] = Slot{hash, static_cast<uint32_t>(entries_.size())};
  ++count_;
  return true;
}

int32_t TreeVisitedSet::claim(const char* key, uint64_t offset, uint32_t expected) {
  size_t length = std::strlen(key);
  // The range test must precede key(). An expected ordinal whose key differs is dropped and the
  // key looked up instead.
  bool known = expected != TREE_ORDINAL_UNKNOWN && expected != GED_XREF_NONE && map_ &&
               expected < map_->ordinals() &&
               map_->key(expected) == std::string_view(key, length);
  uint32_t ordinal = known ? expected : ordinalOf(key, length);
  if (ordinal != GED_XREF_NONE) {
    bool claimed = false;
    int32_t value = mappedValue(ordinal, &claimed);
    if (value < 0 || claimed || map_->place(ordinal) != offset) return -1;
    claimMapped(ordinal);
    return value;
  }
  long n = lookup(key, keyHash(key, length), length);
  if (n < 0 || entries_[n].claimed || entries_[n].offset != offset) return -1;
  entries_[n].claimed = true;
  return entries_[n].value;
}

// visit must not insert into this set, as keys_ could move under the pointer it was given.
void TreeVisitedSet::forEach(const std::function<void(const char*, int32_t, uint64_t, bool)>& visit) {
  // Entries outside the xref map, by offset: their numbers sorted, not copies of them.
  std::vector<uint32_t> others(entries_.size());
  for (uint32_t n = 0; n < others.size(); ++n) others[n] = n;
  // Stable, so entries with equal offsets keep their order of insertion.
  std::stable_sort(others.begin(), others.end(),
                   [&](uint32_t a, uint32_t b) { return entries_[a].offset < entries_[b].offset; });
  auto visitOther = [&](uint32_t n) {
    const Entry& e = entries_[n];
    visit(keys_.data() + e.keyAt, e.value, e.offset, e.claimed);
  };
  size_t next = 0;
  std::string key;
  // The map's entries by ordinal, which is the order of the file: all ordinals in turn once
  // they are many, else those of the set sorted.
  std::vector<uint32_t> ordinals;
  if (dense_.empty()) {
    ordinals.reserve(sparseCount_);
    for (const SparseSlot& slot : sparse_)
      if (slot.ordinal != UINT32_MAX) ordinals.push_back(slot.ordinal);
    std::sort(ordinals.begin(), ordinals.end());
  }
  size_t count = dense_.empty() ? ordinals.size() : dense_.size();
  for (size_t at = 0; at < count; ++at) {
    uint32_t ordinal = dense_.empty() ? ordinals[at] : static_cast<uint32_t>(at);
    bool claimed = false;
    int32_t value = mappedValue(ordinal, &claimed);
    if (value < 0) continue;
    uint64_t place = map_->place(ordinal);
    // With map places 100 and 300 and a text entry at 200, the calls come as 100, 200, 300.
    for (; next < others.size() && entries_[others[next]].offset < place; ++next) visitOther(others[next]);
    // The copy supplies the closing NUL; the next round overwrites it.
    key.assign(map_->key(ordinal));
    visit(key.c_str(), value, place, claimed);
  }
  for (; next < others.size(); ++next) visitOther(others[next]);
}

}  // namespace stirpex::trees
