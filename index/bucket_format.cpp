/*
 * Builds the index file's header image in a caller's buffer of GEDHASH_HEADER_SIZE bytes, placing
 * each table field at its fixed offset.
 */
#include "index/bucket_format.h"

#include <algorithm>
#include <cstring>

#include "index/hash_table.h"

namespace {

// A path field: at most 119 characters, NUL-padded.
void putPath(uint8_t* out, const std::string& path) {
  // Clearing first and copying at most 119 bytes keeps a NUL at the end: a path of 130 characters
  // loses its last 11.
  std::memset(out, 0, GEDHASH_HEADER_PATH);
  std::memcpy(out, path.data(), std::min<size_t>(path.size(), GEDHASH_HEADER_PATH - 1));
}

}  // namespace

void gedhash_encode_header(const GedHashTable& t, uint8_t* out) {
  std::memset(out, 0, GEDHASH_HEADER_SIZE);
  ged_put32(out + GEDHASH_H_BUCKETS, t.bucket_count);
  ged_put32(out + GEDHASH_H_ITER_BUCKET, t.iter_bucket);
  ged_put32(out + GEDHASH_H_ITER_POSITION, t.iter_position);
  ged_put32(out + GEDHASH_H_BUDGET, static_cast<uint32_t>(t.budget));
  ged_put32(out + GEDHASH_H_REMAINING, static_cast<uint32_t>(t.remaining));
  putPath(out + GEDHASH_H_INDEX_PATH, t.index_path);
  ged_put16(out + GEDHASH_H_TEMPORARY, static_cast<uint16_t>(t.temporary));
  ged_put16(out + GEDHASH_H_HANDLE, static_cast<uint16_t>(t.index_handle));
  putPath(out + GEDHASH_H_GED_PATH, t.ged_path);
  ged_put32(out + GEDHASH_H_KEY_RANGE, t.key_range);
  ged_put16(out + GEDHASH_H_VOLUME, static_cast<uint16_t>(t.volume));
  // The volume takes 2 bytes at 284, so this field starts at 286 and ends exactly at 290, the
  // image's size.
  ged_put32(out + GEDHASH_H_ENTRY_COUNT, t.entry_count);
}
