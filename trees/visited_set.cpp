#include "trees/visited_set.h"

#include <cstring>

#include "trees/tree_line.h"

void treeEncode32(uint32_t value, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t treeDecode32(const unsigned char in[4]) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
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
    auto it = entries_.find(key);
    return it == entries_.end() ? -1 : it->second.value;
  }
  unsigned char data[8] = {};
  uint16_t length = 0;
  int16_t status = 0;
  gedhash_find(&table_, key, 0, data, &length, &status, sizeof data);
  return status == 1 ? static_cast<int32_t>(treeDecode32(data)) : -1;
}

bool TreeVisitedSet::insert(const char* key, int32_t value, uint32_t offset) {
  if (!inTable_) {
    auto [it, added] = entries_.emplace(key, Entry{value, offset});
    if (added) order_.push_back(&*it);
    return added;
  }
  unsigned char data[4];
  treeEncode32(static_cast<uint32_t>(value), data);
  return gedhash_insert(&table_, key, 0, data, sizeof data) == 1;
}

uint32_t TreeVisitedSet::size() const {
  return inTable_ ? table_.entry_count : static_cast<uint32_t>(order_.size());
}

void TreeVisitedSet::forEach(const std::function<void(const char*, int32_t, uint32_t)>& visit) {
  if (!inTable_) {
    for (const auto* entry : order_)
      visit(entry->first.c_str(), entry->second.value, entry->second.offset);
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
    visit(key, static_cast<int32_t>(treeDecode32(value)), UINT32_MAX);
  }
}
