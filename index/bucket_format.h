// Layout of the index file, in one place: signature, header image, buckets and
// the records inside them. All integers are little-endian and written byte by
// byte; no structure is ever copied to disk.
//
//   offset 0     15 bytes   signature "GED_HASH_TAB 1\n"
//   offset 15    290 bytes  header: the table record image (see below)
//   offset 305   617 bytes per home bucket, bucket h at 305 + 617 * h
//   up to 305 + 1000 * N    zero bytes (the file is created this long)
//   beyond       617-byte overflow buckets, appended as chains need them
//
// A bucket holds records packed from its first byte:
//   0  2  key length (0 marks a marker record)
//   2  2  data length; in a marker its code (0 end, 1 deleted, 2 link)
//   4  4  span: bytes of the slot behind these 8; a link's next-bucket offset
//   8  key bytes, then data bytes
// A zero-filled bucket reads as empty; an end marker is written as 4 bytes only.
//
// A table that moves to disk gets buckets for the entries it expects (its key range, the
// GEDCOM file's records estimated from its length, GEDHASH_DISK_LOAD a bucket), and when it
// holds more than GEDHASH_GROW_LOAD a bucket its pairs move into a new file of more buckets,
// so that chains stay short however many entries come. The data of a cross-reference index
// entry is 10 bytes (index_entry.h). A GEDCOM file's xrefs are mostly not in this file at all:
// they are in the index's xref map (xref_map.h) and, past its budget, in the xrefs on disk
// (xref_disk.h); this file holds what else is entered into the index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"

struct GedHashTable;

constexpr char GEDHASH_SIGNATURE[] = "GED_HASH_TAB 1\n";
constexpr uint32_t GEDHASH_SIGNATURE_SIZE = 15;
constexpr uint32_t GEDHASH_HEADER_OFFSET = 15;
constexpr uint32_t GEDHASH_HEADER_SIZE = 290;
constexpr uint32_t GEDHASH_FIRST_BUCKET = 305;
constexpr uint32_t GEDHASH_BUCKET_SIZE = 617;
// The file is created with this many bytes per home bucket.
constexpr uint32_t GEDHASH_CREATE_BYTES_PER_BUCKET = 1000;
constexpr uint32_t GEDHASH_RECORD_HEADER = 8;
// Room an append must leave: the record header, the end marker behind it and spare.
constexpr uint32_t GEDHASH_APPEND_RESERVE = 23;
// Bytes of a path field in the header (including its NUL).
constexpr uint32_t GEDHASH_HEADER_PATH = 120;

enum : uint16_t {
  GEDHASH_MARK_END = 0,
  GEDHASH_MARK_DELETED = 1,
  GEDHASH_MARK_LINK = 2,
};

// Offsets of the header image's fields (pointer-sized fields take 4 bytes and are written as 0).
enum : uint32_t {
  GEDHASH_H_BUCKETS = 0,
  GEDHASH_H_POOL = 4,
  GEDHASH_H_ARRAY = 8,
  GEDHASH_H_ITER_BUCKET = 12,
  GEDHASH_H_ITER_ENTRY = 16,
  GEDHASH_H_ITER_POSITION = 20,
  GEDHASH_H_BUDGET = 24,
  GEDHASH_H_REMAINING = 28,
  GEDHASH_H_INDEX_PATH = 32,
  GEDHASH_H_TEMPORARY = 152,
  GEDHASH_H_HANDLE = 154,
  GEDHASH_H_GED_PATH = 156,
  GEDHASH_H_KEY_RANGE = 276,
  GEDHASH_H_STREAM = 280,
  GEDHASH_H_VOLUME = 284,
  GEDHASH_H_ENTRY_COUNT = 286,
};

// File offset of home bucket h.
constexpr uint32_t gedhash_home_offset(uint32_t h) { return GEDHASH_FIRST_BUCKET + GEDHASH_BUCKET_SIZE * h; }
// Length of a new index file of n buckets.
constexpr uint32_t gedhash_initial_length(uint32_t n) {
  return GEDHASH_FIRST_BUCKET + GEDHASH_CREATE_BYTES_PER_BUCKET * n;
}

// A record header as stored in a bucket.
struct GedBucketRecord {
  uint16_t key_len;
  uint16_t data_len;  // marker code when key_len is 0
  uint32_t span;
};

inline GedBucketRecord gedhash_decode_record(const uint8_t* p) {
  return {ged_get16(p), ged_get16(p + 2), ged_get32(p + 4)};
}
inline void gedhash_encode_record(uint8_t* p, const GedBucketRecord& r) {
  ged_put16(p, r.key_len);
  ged_put16(p + 2, r.data_len);
  ged_put32(p + 4, r.span);
}
// The 4 bytes of an end marker.
inline void gedhash_encode_end(uint8_t* p) {
  ged_put16(p, 0);
  ged_put16(p + 2, GEDHASH_MARK_END);
}

// Writes the 290-byte header image of table (paths cut to 119 characters).
void gedhash_encode_header(const GedHashTable& table, uint8_t* out);
