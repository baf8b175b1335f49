// GedXrefMap: the xrefs of a GEDCOM file in process memory, compactly, up to a
// memory budget: key -> place of the record (index_entry.h), each key with an
// ordinal, the number of its first entry. A key of up to 7 bytes costs 16
// bytes and a share of the slots; a lookup reads one slot and one record. Ordinals are handed out in the order
// of the build, which is the order of the records in the file, so that the
// engine can keep per-record state in plain arrays and visit records in file
// order. A cross-reference index holds its first entries here and the rest, if
// any, on disk: see xref_index.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fnv_hash.h"

namespace stirpex::index {

// No ordinal (a key that is not in the map).
constexpr uint32_t GED_XREF_NONE = UINT32_MAX;
// The hash of an xref key in the map and in the xrefs on disk: FNV-1a, whose top bits vary
// little between keys that differ in their last letters, with its bits mixed (the finaliser of
// MurmurHash3), so that its top bits can choose a slot.
inline uint64_t xrefHash(const void* key, size_t length) {
  uint64_t h = core::fnv1a(key, length);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// Longest key the map takes.
constexpr size_t GED_XREF_MAP_KEY = 0xFFFF;

// Budget of the map of a GEDCOM file's cross-reference index, in bytes.
constexpr size_t GED_XREF_MEMORY_BUDGET = size_t(40) << 20;

class GedXrefMap {
 public:
  // An empty map that may take budget bytes; expected: about how many keys will come.
  GedXrefMap(size_t budget, size_t expected);
  ~GedXrefMap();
  GedXrefMap(const GedXrefMap&) = delete;
  GedXrefMap& operator=(const GedXrefMap&) = delete;

  // Ordinal of the key, or GED_XREF_NONE (also for a key erased).
  uint32_t find(const void* key, size_t length) const;
  // The same for a key whose xrefHash is hash.
  uint32_t findHashed(const void* key, size_t length, uint64_t hash) const;
  // Starts loading the slot where the key of this xrefHash would be found (a hint:
  // nothing changes).
  void prefetch(uint64_t hash) const {
    const uint32_t* slot = &slots_[home(hash, slotCount_)];
    // g++ 12 drops a prefetch whose address comes out of the hash's loop and a load; the empty
    // asm hides where the address came from, and the prefetch stays.
    asm volatile("" : "+r"(slot));
    __builtin_prefetch(slot);
  }
  // Starts loading the record that a lookup of the key of this hash will compare, once its
  // slot is loaded (a prefetch some time before): a hint, nothing changes.
  void prefetchRecordHashed(uint64_t hash) const;
  // Adds the key at place, or gives a key that is there the new place: 1 new, 2 replaced,
  // 0 not stored (the budget is spent, or the key is longer than 65535 bytes).
  int insert(const void* key, size_t length, uint64_t place) {
    return insertHashed(key, length, place, xrefHash(key, length));
  }
  // The same for a key whose xrefHash is hash.
  int insertHashed(const void* key, size_t length, uint64_t place, uint64_t hash);
  // Removes the key; false when it was not there. Its ordinal is not handed out again.
  bool erase(const void* key, size_t length);

  // Ordinals handed out: every ordinal is below this.
  uint32_t ordinals() const { return count_; }
  // Keys in the map (ordinals less those erased).
  uint32_t size() const { return count_ - erased_; }
  // Place of the ordinal's key; GED_XREF_ERASED when it was erased.
  uint64_t place(uint32_t ordinal) const { return record(ordinal).place; }
  // Key of the ordinal.
  std::string_view key(uint32_t ordinal) const;
  // Bytes the map holds.
  size_t bytes() const { return bytes_; }
  // Earlier places of keys that were given a new one (a duplicated xref), in the order
  // they were replaced: ordinal and place.
  const std::vector<std::pair<uint32_t, uint64_t>>& superseded() const { return superseded_; }

  static constexpr uint64_t GED_XREF_ERASED = UINT64_MAX;

 private:
  static constexpr uint32_t kShift = 16;  // records per chunk: 65536
  static constexpr uint32_t kMask = (1u << kShift) - 1;
  static constexpr size_t kArenaChunk = size_t(1) << 20;
  static constexpr uint8_t kInlineKey = 7;   // longest key kept in its record
  static constexpr uint8_t kLongKey = 0xFF;  // length mark of a key kept in the arena

  // One key (16 bytes): its place, and the key itself, or where the arena keeps it
  // (4-byte position, then 2-byte length, little-endian).
  struct Record {
    uint64_t place;
    uint8_t length;
    char key[kInlineKey];
  };
  static_assert(sizeof(Record) == 16);
  Record& record(uint32_t ordinal) const { return records_[ordinal >> kShift][ordinal & kMask]; }
  // True when the record holds this key.
  bool holds(const Record& r, const void* key, size_t length) const;

  // A slot holds the ordinal + 1 in its low 24 bits (the budget never allows more keys) and
  // 8 more bits of the key's hash above them, so that most other keys are passed unread.
  static constexpr uint32_t kOrdinalMask = (1u << 24) - 1;
  static constexpr uint32_t kTagMask = ~kOrdinalMask;
  static uint32_t slotTag(uint64_t hash) { return static_cast<uint32_t>(hash << 24) & kTagMask; }
  // The first slot a key of this hash may take in slots of a power-of-two size: the hash's
  // top bits, so that keys looked up in the order of their hashes go through the slots in
  // order (the xrefs on disk do when they are sealed).
  static size_t home(uint64_t hash, size_t size) {
    return static_cast<size_t>(hash >> (64 - __builtin_ctzll(size)));
  }
  // Slot of the key: its ordinal + 1 there, or the free slot (0) where it would go.
  size_t slotOf(const void* key, size_t length, uint64_t hash) const;
  bool growSlots();
  bool addChunks(size_t keyBytes);

  size_t budget_;
  size_t bytes_ = 0;
  uint32_t count_ = 0;
  uint32_t erased_ = 0;
  struct HugeFree { void operator()(void* p) const; };
  std::unique_ptr<uint32_t[], HugeFree> slots_;  // tag | ordinal + 1, 0 free; linear probing
  size_t slotCount_ = 0;                         // a power of two
  std::vector<std::unique_ptr<Record[], HugeFree>> records_;
  std::vector<std::unique_ptr<char[]>> arena_;  // keys longer than kInlineKey
  size_t arenaUsed_ = kArenaChunk;              // bytes used in the last chunk
  std::vector<std::pair<uint32_t, uint64_t>> superseded_;
};

}  // namespace stirpex::index
