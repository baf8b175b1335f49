#include "trees/visited_set.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/fnv_hash.h"

#include "trees/tree_input.h"
#include "trees/tree_line.h"

namespace {

uint32_t keyHash(const char* key, size_t length) {
  uint64_t h = ged_fnv1a(key, length);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

TreeVisitedSet::TreeVisitedSet(uint32_t buckets, int32_t budget) : inTable_(true) {
  gedhash_create(&table_, buckets, budget);
}

TreeVisitedSet::TreeVisitedSet() : inTable_(false) {}

TreeVisitedSet::~TreeVisitedSet() {
  if (inTable_) gedhash_destroy(&table_);
  if (hasOverflow_) gedhash_destroy(&overflow_);
}

GedHashTable* TreeVisitedSet::overflow() {
  if (!hasOverflow_) {
    gedhash_create(&overflow_, TREE_VISITED_OVERFLOW_BUCKETS, TREE_VISITED_OVERFLOW_BUDGET);
    hasOverflow_ = true;
  }
  return &overflow_;
}

bool TreeVisitedSet::findOverflow(const char* key, int32_t* value, uint64_t* offset) {
  if (overflowCount_ == 0) return false;
  std::optional<std::string> found = gedhash_find_value(overflow(), key, 0, TREE_VISITED_FULL_DATA);
  if (!found) return false;
  unsigned char data[TREE_VISITED_FULL_DATA] = {};
  std::memcpy(data, found->data(), found->size());
  *value = static_cast<int32_t>(ged_get32(data));
  *offset = found->size() == TREE_VISITED_FULL_DATA ? ged_get64(data + 4) : TREE_NO_PLACE;
  return true;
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

int32_t TreeVisitedSet::find(const char* key) {
  size_t length = std::strlen(key);
  long n = lookup(key, keyHash(key, length), length);
  if (n >= 0) return entries_[n].value;
  int32_t value = -1;
  uint64_t offset = 0;
  return findOverflow(key, &value, &offset) ? value : -1;
}

bool TreeVisitedSet::insert(const char* key, int32_t value, uint64_t offset) {
  size_t length = std::strlen(key);
  uint32_t hash = keyHash(key, length);
  if (lookup(key, hash, length) >= 0) return false;
  if (entries_.size() >= memoryLimit_) {
    int32_t oldValue = 0;
    uint64_t oldOffset = 0;
    if (findOverflow(key, &oldValue, &oldOffset)) return false;
    unsigned char data[TREE_VISITED_FULL_DATA];
    ged_put32(data, static_cast<uint32_t>(value));
    ged_put64(data + 4, offset);
    // The split's table keeps its 4-byte values: its order is the new file's order.
    if (inTable_ && gedhash_insert(&table_, key, 0, data, 4) != 1) return false;
    if (gedhash_insert(overflow(), key, 0, data, sizeof data) != 1) return false;
    ++overflowCount_;
    return true;
  }
  if (inTable_) {
    unsigned char data[4];
    ged_put32(data, static_cast<uint32_t>(value));
    if (gedhash_insert(&table_, key, 0, data, sizeof data) != 1) return false;
  }
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  entries_.push_back(
      Entry{static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(length), value, offset});
  keys_.append(key, length + 1);
  if (!inTable_) notes_.emplace_back();
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = Slot{hash, static_cast<uint32_t>(entries_.size())};
  return true;
}

TreeRecordNote* TreeVisitedSet::note(const char* key, uint64_t offset) {
  if (inTable_) return nullptr;
  size_t length = std::strlen(key);
  long n = lookup(key, keyHash(key, length), length);
  return n < 0 || entries_[n].offset != offset ? nullptr : &notes_[n];
}

void TreeVisitedSet::forEach(
    const std::function<void(const char*, int32_t, uint64_t, const TreeRecordNote*)>& visit) {
  if (inTable_) {
    forEachInTable(visit, &table_, true);
    return;
  }
  for (size_t n = 0; n < entries_.size(); ++n)
    visit(keys_.data() + entries_[n].keyAt, entries_[n].value, entries_[n].offset, &notes_[n]);
  if (hasOverflow_) forEachInTable(visit, &overflow_, false);
}

void TreeVisitedSet::forEachInTable(
    const std::function<void(const char*, int32_t, uint64_t, const TreeRecordNote*)>& visit,
    GedHashTable* table, bool lookupOffsets) {
  // The table's order; offsets come from the memory entries or from the data.
  char key[TREE_LINE_SIZE + 1];
  unsigned char value[16];
  gedhash_rewind(table);
  uint32_t count = table->entry_count;
  for (uint32_t done = 0; done < count; ++done) {
    uint16_t keyLen = 0, valueLen = 0;
    if (!gedhash_next(table, key, &keyLen, value, &valueLen, sizeof key - 1, sizeof value)) break;
    key[keyLen < sizeof key ? keyLen : sizeof key - 1] = '\0';
    uint64_t offset = UINT64_MAX;
    if (valueLen == TREE_VISITED_FULL_DATA) {
      offset = ged_get64(value + 4);
    } else if (lookupOffsets) {
      size_t length = std::strlen(key);
      long n = lookup(key, keyHash(key, length), length);
      int32_t stored = 0;
      if (n >= 0) offset = entries_[n].offset;
      else if (!findOverflow(key, &stored, &offset)) offset = UINT64_MAX;
    }
    visit(key, static_cast<int32_t>(ged_get32(value)), offset, nullptr);
  }
}
