/*
 * Converts index entries to and from their 10 stored bytes, and looks up a key as one packed
 * place. A lookup asks the in-memory xref map first and the hash table only when the map lacks the
 * key.
 */
#include "index/index_entry.h"

#include "core/byte_order.h"
#include "index/hash_table.h"
#include "index/xref_map.h"

void ged_index_entry_encode(const GedIndexEntry& entry, uint8_t* out) {
  ged_put64(out + GED_INDEX_OFFSET_AT, entry.offset);
  ged_put16(out + GED_INDEX_VOLUME_AT, static_cast<uint16_t>(entry.volume));
}

void ged_index_place_encode(uint64_t place, uint8_t* out) {
  ged_index_entry_encode(GedIndexEntry{ged_place_offset(place), ged_place_volume(place)}, out);
}

std::optional<GedIndexEntry> ged_index_entry_decode(std::string_view data) {
  if (data.size() < GED_INDEX_DATA_SIZE) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  // The cast back to signed turns a stored 0xFFFF into volume -1, the base file.
  return GedIndexEntry{ged_get64(p + GED_INDEX_OFFSET_AT), static_cast<int16_t>(ged_get16(p + GED_INDEX_VOLUME_AT))};
}

std::optional<GedIndexEntry> ged_index_entry_find(GedHashTable* index, const char* key, size_t key_len) {
  uint64_t place = ged_index_place(index, key, key_len, nullptr);
  if (place == GED_NO_PLACE) return std::nullopt;
  return GedIndexEntry{ged_place_offset(place), ged_place_volume(place)};
}

uint64_t ged_index_place(GedHashTable* index, const char* key, size_t key_len, uint32_t* ordinal) {
  if (ordinal) *ordinal = GED_XREF_NONE;
  // The table's lookup takes a 16-bit length, so a longer key would be cut short there; it counts
  // as missing, as does an empty one.
  if (key_len == 0 || key_len > 0xFFFF) return GED_NO_PLACE;
  if (index && index->xrefs) {
    uint32_t found = index->xrefs->find(key, key_len);
    if (found != GED_XREF_NONE) {
      if (ordinal) *ordinal = found;
      return index->xrefs->place(found);
    }
  }
  // Not among the map's keys: the table's pairs (in memory or on disk) or the xrefs on disk.
  std::optional<std::string> data = gedhash_find_value(index, key, static_cast<uint16_t>(key_len));
  std::optional<GedIndexEntry> entry = data ? ged_index_entry_decode(*data) : std::nullopt;
  // Volume 2 at offset 100 packs as (3 << 48) | 100; offset bits above the low 48 are dropped.
  return entry ? ged_place(entry->volume, entry->offset) : GED_NO_PLACE;
}
