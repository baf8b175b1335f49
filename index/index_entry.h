// The data of an entry of a GEDCOM file's cross-reference index, whose key is
// the xref without its "@" signs (10 bytes, little-endian):
//   0  8  offset of the record's level digit in its volume (unsigned)
//   8  2  the volume (signed): -1 the base file, v >= 0 the file NAME.Gvv
// Offsets are 64-bit, so that records past 4 GiB are found like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct GedHashTable;

constexpr uint16_t GED_INDEX_DATA_SIZE = 10;
constexpr uint32_t GED_INDEX_OFFSET_AT = 0;
constexpr uint32_t GED_INDEX_VOLUME_AT = 8;

struct GedIndexEntry {
  uint64_t offset = 0;
  int16_t volume = -1;
};

// A place in a GEDCOM file and its volumes, as one number: the volume + 1 in the high 16
// bits (0 for the base file, so that a place in it is its offset), the offset within that
// volume in the low 48 bits. Places compare as the volumes read one after another.
constexpr uint64_t GED_NO_PLACE = UINT64_MAX;
constexpr int GED_PLACE_OFFSET_BITS = 48;
constexpr uint64_t GED_PLACE_OFFSET_MASK = (uint64_t(1) << GED_PLACE_OFFSET_BITS) - 1;
constexpr uint64_t ged_place(int16_t volume, uint64_t offset) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(volume + 1)) << GED_PLACE_OFFSET_BITS) |
         (offset & GED_PLACE_OFFSET_MASK);
}
constexpr int16_t ged_place_volume(uint64_t place) {
  return static_cast<int16_t>(static_cast<int32_t>(place >> GED_PLACE_OFFSET_BITS) - 1);
}
constexpr uint64_t ged_place_offset(uint64_t place) { return place & GED_PLACE_OFFSET_MASK; }

// Writes the entry's GED_INDEX_DATA_SIZE bytes.
void ged_index_entry_encode(const GedIndexEntry& entry, uint8_t* out);
// The same for the entry of a place (ged_place).
void ged_index_place_encode(uint64_t place, uint8_t* out);
// The entry of an index's data, or nothing when it is too short to be one.
std::optional<GedIndexEntry> ged_index_entry_decode(std::string_view data);
// The entry of the key (key_len bytes, no "@") in the index, or nothing when it is missing.
std::optional<GedIndexEntry> ged_index_entry_find(GedHashTable* index, const char* key, size_t key_len);
// The place of the key's record (GED_NO_PLACE when missing), and its ordinal in the index's
// xref map (GED_XREF_NONE when it is not there) when ordinal is given.
uint64_t ged_index_place(GedHashTable* index, const char* key, size_t key_len,
                         uint32_t* ordinal = nullptr);
