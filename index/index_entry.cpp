#include "index/index_entry.h"

#include "core/byte_order.h"
#include "index/hash_table.h"

void ged_index_entry_encode(const GedIndexEntry& entry, uint8_t* out) {
  ged_put32(out + GED_INDEX_OFFSET_AT, entry.offset);
  ged_put16(out + GED_INDEX_VOLUME_AT, static_cast<uint16_t>(entry.volume));
}

std::optional<GedIndexEntry> ged_index_entry_decode(std::string_view data) {
  if (data.size() < GED_INDEX_DATA_SIZE) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  return GedIndexEntry{ged_get32(p + GED_INDEX_OFFSET_AT), static_cast<int16_t>(ged_get16(p + GED_INDEX_VOLUME_AT))};
}

std::optional<GedIndexEntry> ged_index_entry_find(GedHashTable* index, const char* key, size_t key_len) {
  if (key_len == 0 || key_len > 0xFFFF) return std::nullopt;
  std::optional<std::string> data = gedhash_find_value(index, key, static_cast<uint16_t>(key_len));
  return data ? ged_index_entry_decode(*data) : std::nullopt;
}
