// index/ holds the cross-reference index: this hash table, its bucket storage on
// disk, GEDCOM volumes, the index builder and GedFile. It uses core/ only.
//
// GedHashTable: a map from byte-string keys to byte-string data with explicit
// 16-bit lengths. A table starts in memory under a budget and moves for good
// into a bucket file on disk when an insertion would exceed it (where no file
// can be made or written, the bucket file's bytes are kept in memory instead).
// It also carries the GEDCOM file it indexes: path, open stream and current volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace stirpex::core {
class Arena;
}
struct GedHashDiskAid;
class GedXrefMap;
class GedXrefDisk;

// One memory-mode entry; its key and then its data bytes follow it in the same arena piece.
struct GedHashEntry {
  uint8_t* key;
  uint16_t key_len;
  uint8_t* data;
  uint16_t data_len;
  GedHashEntry* next;  // next entry of the bucket's chain (newer entries come first)
};

// The table record. Every piece of state lives in it and nothing points into
// it, so a table is moved by plain copy. Its image is the index file's header
// (see bucket_format.h for that layout).
struct GedHashTable {
  uint32_t bucket_count = 0;             // N, a prime
  stirpex::core::Arena* arena = nullptr;  // memory mode: buckets and entries (owned)
  GedHashEntry** buckets = nullptr;      // memory mode: N chain heads
  uint32_t iter_bucket = 0;              // iteration: current bucket index
  GedHashEntry* iter_entry = nullptr;    // iteration, memory mode: next entry
  uint32_t iter_position = 0;            // iteration, disk mode: file position of the next record
  int32_t budget = 0;                    // memory budget in bytes
  int32_t remaining = 0;                 // budget not yet charged
  std::string index_path;                // index file path (empty in memory mode)
  int16_t temporary = 1;                 // index file is removed when the table is destroyed
  int index_handle = 0;                  // index file descriptor; 0 means memory mode,
                                         // GEDHASH_HANDLE_IN_MEMORY a bucket file without a file
  std::string ged_path;                  // GEDCOM path of the current volume
  std::string ged_base_path;             // GEDCOM path as attached (volume -1)
  uint32_t key_range = 0;                // 0 selects the shift-xor hash
  FILE* ged_stream = nullptr;            // stream on the current volume
  int16_t volume = -1;                   // current volume; -1 is the base file
  uint32_t entry_count = 0;              // pairs, those of the xref map included
  GedXrefMap* xrefs = nullptr;           // a cross-reference index: its first xrefs, in memory
  uint32_t iter_xref = 0;                // iteration: next ordinal of the xref map
  GedXrefDisk* xref_disk = nullptr;      // a cross-reference index: the xrefs past its map
  uint64_t iter_disk = 0;                // iteration: next position in xref_disk
  bool xrefs_stay = false;               // no xref_disk could be made: the table takes the rest
  bool grows = true;                     // disk mode: more buckets are made as entries grow
  GedHashDiskAid* disk_aid = nullptr;    // disk mode: in-memory helpers of the index file
  bool stays_in_memory = false;          // the spill could not carry every pair: none is tried again
  int16_t file_error = 0;                // disk mode: code of the first failed step on the index file;
                                         // once set, the file is touched no more and operations fail
  bool failure_is_fatal = false;         // a failed step on the index file ends the program
                                         // (the cross-reference index: its answers would be wrong)
};

// Index file handle of a disk-mode table whose bucket file lives in memory (see bucket_io.h).
constexpr int GEDHASH_HANDLE_IN_MEMORY = -1;
// Result of gedhash_lookup_offset for a missing xref.
constexpr uint64_t GEDHASH_NO_OFFSET = UINT64_MAX;
// A table on disk gets more buckets when it holds more than this many pairs per bucket.
constexpr uint32_t GEDHASH_GROW_LOAD = 48;
// Pairs per bucket a table is given when it moves to disk or grows there.
constexpr uint32_t GEDHASH_DISK_LOAD = 12;
// A memory budget above this is capped to it.
constexpr int32_t GEDHASH_MAX_BUDGET = 65000;
// Bytes of data that gedhash_find_value hands back unless told otherwise.
constexpr size_t GEDHASH_VALUE_MAX = 64;

// Length arguments: 0 means strlen + 1 (the NUL becomes part of the key or data).

// Fills the record for a memory table of gedhash_prime_below(request) buckets; returns it.
GedHashTable* gedhash_create(GedHashTable* table, uint32_t bucket_request, int32_t budget);
// Opens the GEDCOM file at path for the table (volume -1); the stream, or null (410, 417).
FILE* gedhash_attach(GedHashTable* table, const char* path, const char* mode);
// 1 new key, 2 data replaced, 0 nothing stored.
int gedhash_insert(GedHashTable* table, const void* key, uint16_t key_len, const void* data,
                   uint16_t data_len);
// Enters an xref of a GEDCOM file with the place of its record (index_entry.h): into the xref
// map while it has room, then into the xrefs on disk (up to gedhash_seal_xrefs; a key too
// long for them into the table).
// 1 new key, 2 place replaced, 0 nothing stored.
int gedhash_insert_xref(GedHashTable* table, const void* key, uint16_t key_len, uint64_t place);
// The same for a key whose ged_xref_hash (xref_map.h) is hash.
int gedhash_insert_xref_hashed(GedHashTable* table, const void* key, uint16_t key_len, uint64_t place,
                               uint64_t hash);
// Brings the memory where gedhash_insert_xref or a lookup of key would look first into the
// cache, without waiting for it: one who asks a little before does not wait then. Returns the
// key's ged_xref_hash.
uint64_t gedhash_prefetch_xref(const GedHashTable* table, const void* key, uint16_t key_len);
// Copies at most data_size bytes of the key's data into data; status 1 found, -1 missing,
// -2 no table. Returns data (null when missing in memory mode); *data_len = bytes copied.
void* gedhash_find(GedHashTable* table, const void* key, uint16_t key_len, void* data,
                   uint16_t* data_len, int16_t* status, size_t data_size);
// The key's data (its first max_size bytes), or nothing when the key is missing.
std::optional<std::string> gedhash_find_value(GedHashTable* table, const void* key, uint16_t key_len,
                                              size_t max_size = GEDHASH_VALUE_MAX);
// 1 when the key was removed, 0 when it was not there (or a file step failed).
int gedhash_delete(GedHashTable* table, const void* key, uint16_t key_len);
// Starts an iteration over all pairs.
void gedhash_rewind(GedHashTable* table);
// Copies the next pair (at most key_size / data_size bytes each); 1, or 0 after the last pair.
int gedhash_next(GedHashTable* table, void* key, uint16_t* key_len, void* data,
                 uint16_t* data_len, size_t key_size, size_t data_size);
// Inserts every pair of source into destination; 1, or 0 when a table is null or an insert is not new.
int gedhash_copy(GedHashTable* destination, GedHashTable* source);
// Releases the table and removes its index file; 1, or 0 for no table or a failed removal (415).
// The GEDCOM stream stays open.
int gedhash_destroy(GedHashTable* table);
// Offset of the record of xref ("@I1@", "I1@" or "I1"), switching the stream to its volume;
// GEDHASH_NO_OFFSET when missing.
uint64_t gedhash_lookup_offset(GedHashTable* table, const char* xref);
// Makes the table's GEDCOM stream read volume v (-1 base file, v >= 0 the file with extension G%02d).
void gedhash_switch_volume(GedHashTable* table, int16_t volume);
// Bucket of a key: shift-xor hash when key_range is 0, numeric hash of its digits otherwise
// (the digits' whole decimal number, so that any number of keys spreads over the buckets).
uint32_t gedhash_hash(const void* key, uint16_t key_len, uint32_t bucket_count, uint32_t key_range);
// Largest prime not above n (1 for 0 and 1).
uint32_t gedhash_prime_below(uint32_t n);

// True when a step on the table's index file failed (reported once); its contents are then lost.
// A table with failure_is_fatal is never seen so: the program has ended with the message below.
bool gedhash_failed(const GedHashTable* table);
// The message that ends the program when the step that failed with code was on a table whose
// failure is fatal.
const char* gedhash_failure_text(int16_t code);

// Inner steps.
// Moves a memory table into a new index file; 1, or 0 when a file step failed (the table then
// stays in memory with all its pairs, and is never spilled again).
int gedhash_spill(GedHashTable* table);
// Creates the index file under a generated name, sized for the table's buckets; 1 or 0.
int gedhash_init_file(GedHashTable* table);
// Disk mode: writes the header image at offset 15; 1 or 0.
int gedhash_write_header(GedHashTable* table);
// Disk mode: writes the header and closes the index file; 1 or 0.
int gedhash_close(GedHashTable* table);
// Disk mode: moves the pairs into a new index file of more buckets; 1, or 0 when a file step
// failed (the table then stays as it was, and grows no more).
int gedhash_grow(GedHashTable* table);
// Pairs of the table itself, without those of its xref map and its xrefs on disk.
uint32_t gedhash_own_count(const GedHashTable* table);
// True when every pair of the table is in its xref map.
bool gedhash_all_mapped(const GedHashTable* table);
// Ends the build of a cross-reference index: its xrefs on disk are sorted into their pages
// (406 for each xref entered twice there).
void gedhash_seal_xrefs(GedHashTable* table);
