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

uint64_t keyHash(const char* key, size_t length) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 1099511628211ull;
  return h ^ (h >> 29);
}

}  // namespace

TreeVisitedSet::Entry* TreeVisitedSet::lookup(const char* key, uint64_t hash, size_t length) {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0) return nullptr;
    Entry& e = entries_[slot.entry - 1];
    if (slot.hash == hash && e.key.size() == length && std::memcmp(e.key.data(), key, length) == 0)
      return &e;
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

TreeVisitedSet::TreeVisitedSet(uint32_t buckets, int32_t budget) : inTable_(true) {
  gedhash_create(&table_, buckets, budget);
}

TreeVisitedSet::TreeVisitedSet() : inTable_(false) {}

TreeVisitedSet::~TreeVisitedSet() {
  if (inTable_) gedhash_destroy(&table_);
}

int32_t TreeVisitedSet::find(const char* key) {
  if (!inTable_) {
    size_t length = std::strlen(key);
    Entry* e = lookup(key, keyHash(key, length), length);
    return e ? e->value : -1;
  }
  unsigned char data[8] = {};
  uint16_t length = 0;
  int16_t status = 0;
  gedhash_find(&table_, key, 0, data, &length, &status, sizeof data);
  return status == 1 ? static_cast<int32_t>(treeDecode32(data)) : -1;
}

bool TreeVisitedSet::insert(const char* key, int32_t value, uint32_t offset) {
  if (!inTable_) {
    size_t length = std::strlen(key);
    uint64_t hash = keyHash(key, length);
    if (lookup(key, hash, length)) return false;
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    entries_.push_back(Entry{std::string(key, length), value, offset, {}});
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = Slot{hash, static_cast<uint32_t>(entries_.size())};
    return true;
  }
  unsigned char data[4];
  treeEncode32(static_cast<uint32_t>(value), data);
  return gedhash_insert(&table_, key, 0, data, sizeof data) == 1;
}

uint32_t TreeVisitedSet::size() const {
  return inTable_ ? table_.entry_count : static_cast<uint32_t>(entries_.size());
}

TreeRecordNote* TreeVisitedSet::note(const char* key) {
  if (inTable_) return nullptr;
  size_t length = std::strlen(key);
  Entry* e = lookup(key, keyHash(key, length), length);
  return e ? &e->note : nullptr;
}

void TreeVisitedSet::forEach(
    const std::function<void(const char*, int32_t, uint32_t, const TreeRecordNote*)>& visit) {
  if (!inTable_) {
    for (const Entry& e : entries_) visit(e.key.c_str(), e.value, e.offset, &e.note);
    return;
  }
  char key[TREE_LINE_SIZE + 1];
  unsigned char value[8];
  gedhash_rewind(&table_);
  uint32_t count = table_.entry_count;
  for (uint32_t done = 0; done < count; ++done) {
    uint16_t keyLen = 0, valueLen = 0;
    if (!gedhash_next(&table_, key, &keyLen, value, &valueLen, sizeof key - 1, sizeof value)) break;
    key[keyLen < sizeof key ? keyLen : sizeof key - 1] = '\0';
    visit(key, static_cast<int32_t>(treeDecode32(value)), UINT32_MAX, nullptr);
  }
}
