#include "trees/visited_set.h"

#include <cstring>

#include "trees/tree_line.h"

void treeEncode32(uint32_t value, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t treeDecode32(const unsigned char in[4]) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

namespace {

uint32_t keyHash(const char* key, size_t length) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i)
    h = (h ^ static_cast<unsigned char>(key[i])) * 1099511628211ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

TreeVisitedSet::TreeVisitedSet(uint32_t buckets, int32_t budget) : inTable_(true) {
  gedhash_create(&table_, buckets, budget);
}

TreeVisitedSet::TreeVisitedSet() : inTable_(false) {}

TreeVisitedSet::~TreeVisitedSet() {
  if (inTable_) gedhash_destroy(&table_);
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
  return n < 0 ? -1 : entries_[n].value;
}

bool TreeVisitedSet::insert(const char* key, int32_t value, uint64_t offset) {
  size_t length = std::strlen(key);
  uint32_t hash = keyHash(key, length);
  if (lookup(key, hash, length) >= 0) return false;
  if (inTable_) {
    unsigned char data[4];
    treeEncode32(static_cast<uint32_t>(value), data);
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
  if (!inTable_) {
    for (size_t n = 0; n < entries_.size(); ++n)
      visit(keys_.data() + entries_[n].keyAt, entries_[n].value, entries_[n].offset, &notes_[n]);
    return;
  }
  // The table's order; the offsets come from the entries.
  char key[TREE_LINE_SIZE + 1];
  unsigned char value[8];
  gedhash_rewind(&table_);
  uint32_t count = table_.entry_count;
  for (uint32_t done = 0; done < count; ++done) {
    uint16_t keyLen = 0, valueLen = 0;
    if (!gedhash_next(&table_, key, &keyLen, value, &valueLen, sizeof key - 1, sizeof value)) break;
    key[keyLen < sizeof key ? keyLen : sizeof key - 1] = '\0';
    size_t length = std::strlen(key);
    long n = lookup(key, keyHash(key, length), length);
    visit(key, static_cast<int32_t>(treeDecode32(value)), n < 0 ? UINT64_MAX : entries_[n].offset,
          nullptr);
  }
}
