// Reads and writes of an index file's bytes, with the in-memory helpers that
// make them fast without changing a byte of the file: a mirror of the file
// (while it stays below a fixed size, or whole when no file can be written), a
// filter of the keys ever inserted, and the end of every chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GedHashTable;

// Largest index file kept mirrored in memory; a larger one is read from the file,
// so that memory stays bounded whatever the size of the GEDCOM file.
constexpr uint32_t GEDHASH_MIRROR_LIMIT = 1u << 20;
// Bits of the key filter of a disk table (1 MiB).
constexpr uint32_t GEDHASH_FILTER_BITS = 8u << 20;

// Remembered places of records (2^18 slots of 8 bytes, 2 MiB), chosen by key hash.
constexpr uint32_t GEDHASH_HINT_SLOTS = 1u << 18;

// Where a key's record was last seen; bucket 0 marks an empty slot.
struct GedRecordHint {
  uint32_t bucket;  // file offset of the bucket
  uint16_t offset;  // offset of the record in it
  uint16_t tag;     // more bits of the key hash
};

// Where the end marker of a chain stands.
struct GedChainEnd {
  uint32_t bucket;  // file offset of the chain's last bucket
  uint32_t offset;  // offset of the end marker in it
};

struct GedHashDiskAid {
  std::vector<uint8_t> mirror;  // the file's bytes while mirrored
  bool mirrored = true;
  bool in_memory = false;       // there is no file (any more): the mirror is the whole store
  uint32_t length = 0;          // the file's length
  uint64_t* filter = nullptr;   // bits set by every key inserted
  GedRecordHint* hints = nullptr;  // checked against the bucket before use
  std::vector<GedChainEnd> ends;      // per home bucket
  std::vector<uint32_t> deleted;      // deleted slots per home bucket
  bool trusted = true;                // ends and deleted agree with the file
};

// New helpers for an empty index file of n home buckets.
GedHashDiskAid* gedhash_aid_new(uint32_t buckets);
void gedhash_aid_free(GedHashDiskAid* aid);
// Hash of a key for the filter and the hints.
uint64_t gedhash_key_hash(const uint8_t* key, uint16_t key_len);
// False when the key of this hash was certainly never inserted into the table.
bool gedhash_aid_may_hold(const GedHashDiskAid* aid, uint64_t key_hash);
void gedhash_aid_add(GedHashDiskAid* aid, uint64_t key_hash);
// The remembered place of the key of this hash, or null.
const GedRecordHint* gedhash_aid_hint(const GedHashDiskAid* aid, uint64_t key_hash);
void gedhash_aid_remember(GedHashDiskAid* aid, uint64_t key_hash, uint32_t bucket, uint32_t offset);

// A table whose file cannot be made or written keeps its file's bytes in the mirror instead,
// whatever their size, with exactly the same results (409 or 408 reported once). A read that
// fails, or a file that cannot be read back, reports its code and sets the table's file_error;
// from then on these fail at once without a report and without touching the file.
// Reads up to n bytes at pos; bytes read or -1 (402).
long gedhash_io_read(GedHashTable* table, uint32_t pos, uint8_t* buffer, size_t n);
// Writes n bytes at pos; n or -1 (408, also for a write cut short).
long gedhash_io_write(GedHashTable* table, uint32_t pos, const uint8_t* buffer, size_t n);
// Sets the file's length, extending with zeros; false on failure (408).
bool gedhash_io_resize(GedHashTable* table, uint32_t length);
// The file's length.
uint32_t gedhash_io_length(GedHashTable* table);
