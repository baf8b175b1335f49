// The data of an entry of a GEDCOM file's cross-reference index, whose key is
// the xref without its "@" signs (6 bytes, little-endian):
//   0  4  offset of the record's level digit in its volume (unsigned)
//   4  2  the volume (signed): -1 the base file, v >= 0 the file NAME.Gvv
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct GedHashTable;

constexpr uint16_t GED_INDEX_DATA_SIZE = 6;
constexpr uint32_t GED_INDEX_OFFSET_AT = 0;
constexpr uint32_t GED_INDEX_VOLUME_AT = 4;

struct GedIndexEntry {
  uint32_t offset = 0;
  int16_t volume = -1;
};

// Writes the entry's GED_INDEX_DATA_SIZE bytes.
void ged_index_entry_encode(const GedIndexEntry& entry, uint8_t* out);
// The entry of an index's data, or nothing when it is too short to be one.
std::optional<GedIndexEntry> ged_index_entry_decode(std::string_view data);
// The entry of the key (key_len bytes, no "@") in the index, or nothing when it is missing.
std::optional<GedIndexEntry> ged_index_entry_find(GedHashTable* index, const char* key, size_t key_len);
