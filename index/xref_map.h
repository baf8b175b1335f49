// GedXrefMap: the xrefs of a GEDCOM file in process memory, compactly, up to a
// memory budget: key -> place of the record (index_entry.h), each key with an
// ordinal, the number of its first entry. Ordinals are handed out in the order
// of the build, which is the order of the records in the file, so that the
// engine can keep per-record state in plain arrays and visit records in file
// order. A cross-reference index holds its first entries here and the rest, if
// any, in its GedHashTable (memory, then disk): see hash_table.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// No ordinal (a key that is not in the map).
constexpr uint32_t GED_XREF_NONE = UINT32_MAX;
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
  // Adds the key at place, or gives a key that is there the new place: 1 new, 2 replaced,
  // 0 not stored (the budget is spent, or the key is longer than 65535 bytes).
  int insert(const void* key, size_t length, uint64_t place);
  // Removes the key; false when it was not there. Its ordinal is not handed out again.
  bool erase(const void* key, size_t length);

  // Ordinals handed out: every ordinal is below this.
  uint32_t ordinals() const { return count_; }
  // Keys in the map (ordinals less those erased).
  uint32_t size() const { return count_ - erased_; }
  // Place of the ordinal's key; GED_XREF_ERASED when it was erased.
  uint64_t place(uint32_t ordinal) const { return places_[ordinal >> kShift][ordinal & kMask]; }
  // Key of the ordinal.
  std::string_view key(uint32_t ordinal) const;
  // Bytes the map holds.
  size_t bytes() const { return bytes_; }
  // Earlier places of keys that were given a new one (a duplicated xref), in the order
  // they were replaced: ordinal and place.
  const std::vector<std::pair<uint32_t, uint64_t>>& superseded() const { return superseded_; }

  static constexpr uint64_t GED_XREF_ERASED = UINT64_MAX;

 private:
  static constexpr uint32_t kShift = 16;  // entries per chunk: 65536
  static constexpr uint32_t kMask = (1u << kShift) - 1;
  static constexpr size_t kArenaChunk = size_t(1) << 20;

  // Slot of the key: its ordinal + 1 there, or the free slot (0) where it would go.
  size_t slotOf(const void* key, size_t length, uint64_t hash) const;
  bool growSlots();
  bool addChunks(size_t keyBytes);

  size_t budget_;
  size_t bytes_ = 0;
  uint32_t count_ = 0;
  uint32_t erased_ = 0;
  std::vector<uint32_t> slots_;  // ordinal + 1, 0 free; linear probing, power-of-two size
  std::vector<std::unique_ptr<uint64_t[]>> places_;
  std::vector<std::unique_ptr<uint32_t[]>> keyAt_;  // arena position of each key
  std::vector<std::unique_ptr<char[]>> arena_;      // keys: 2-byte length, then the bytes
  size_t arenaUsed_ = kArenaChunk;                  // bytes used in the last chunk
  std::vector<std::pair<uint32_t, uint64_t>> superseded_;
};
