// GedHashTable in memory under its budget, the move to an index file, and the
// operations that pick the memory or the disk side.
#include "index/hash_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/arena.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "index/bucket_format.h"
#include "index/bucket_io.h"
#include "index/bucket_store.h"
#include "index/file_ops.h"
#include "index/index_entry.h"
#include "index/volumes.h"
#include "index/xref_disk.h"
#include "index/xref_map.h"

namespace {

constexpr int16_t kErrWrite = 408;
constexpr int16_t kErrRemove = 415;
// Budget charged for one bucket and for one entry beyond its key and data.
constexpr int32_t kBucketCharge = 4;
constexpr int32_t kEntryCharge = 16;
// Most buckets a table gets when it moves to disk.
constexpr uint32_t kSpillBucketsMax = 400;
// Most buckets a table on disk grows to (the file's offsets are 32-bit).
constexpr uint32_t kGrowBucketsMax = 3000000;

bool onDisk(const GedHashTable* t) { return t->index_handle != 0; }

uint16_t resolvedLength(const void* bytes, uint16_t len) {
  if (len != 0) return len;
  size_t n = std::strlen(static_cast<const char*>(bytes)) + 1;
  return n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
}

// The arena aligns every piece to ARENA_ALIGN, so the bucket array and the entries it
// hands out one after another keep their pointer fields aligned.
static_assert(alignof(GedHashEntry) <= stirpex::core::ARENA_ALIGN &&
              alignof(GedHashEntry*) <= stirpex::core::ARENA_ALIGN);

// Sets up the memory side: an arena of blocks of the budget's size holding the bucket array.
void createArena(GedHashTable* t) {
  auto arena = std::make_unique<stirpex::core::Arena>(static_cast<size_t>(t->budget));
  auto* buckets = static_cast<GedHashEntry**>(arena->allocate(sizeof(GedHashEntry*) * t->bucket_count));
  std::memset(buckets, 0, sizeof(GedHashEntry*) * t->bucket_count);
  t->arena = arena.release();
  t->buckets = buckets;
}

void destroyArena(GedHashTable* t) {
  delete t->arena;
  t->arena = nullptr;
  t->buckets = nullptr;
  t->iter_entry = nullptr;
}

GedHashEntry* memFind(GedHashTable* t, const void* key, uint16_t key_len, GedHashEntry** before) {
  uint32_t b = gedhash_hash(key, key_len, t->bucket_count, t->key_range);
  GedHashEntry* prev = nullptr;
  for (GedHashEntry* e = t->buckets[b]; e; prev = e, e = e->next) {
    if (e->key_len == key_len && std::memcmp(e->key, key, key_len) == 0) {
      if (before) *before = prev;
      return e;
    }
  }
  return nullptr;
}

int memInsert(GedHashTable* t, const void* key, uint16_t key_len, const void* data,
              uint16_t data_len) {
  if (!t->buckets) return 0;
  int result = 0;
  if (GedHashEntry* e = memFind(t, key, key_len, nullptr)) {
    uint8_t* room = e->data;
    if (e->data_len < data_len) room = static_cast<uint8_t*>(t->arena->allocate(data_len));
    t->remaining -= data_len;
    if (room) {
      e->data = room;
      std::memcpy(e->data, data, data_len);
      e->data_len = data_len;
      result = 2;
    }
  } else if (auto* e = static_cast<GedHashEntry*>(t->arena->allocate(sizeof(GedHashEntry) + key_len + data_len))) {
    uint32_t b = gedhash_hash(key, key_len, t->bucket_count, t->key_range);
    e->key = reinterpret_cast<uint8_t*>(e + 1);
    e->key_len = key_len;
    e->data = e->key + key_len;
    e->data_len = data_len;
    std::memcpy(e->key, key, key_len);
    std::memcpy(e->data, data, data_len);
    e->next = t->buckets[b];
    t->buckets[b] = e;
    t->remaining -= key_len + data_len + kEntryCharge;
    result = 1;
  }
  return result;
}

// Copies into buf at most size bytes of src; the count copied.
uint16_t copyOut(void* buf, size_t size, const void* src, uint16_t len) {
  size_t n = len < size ? len : size;
  if (n > 0) std::memcpy(buf, src, n);
  return static_cast<uint16_t>(n);
}

// Copies into buf at most size bytes of the entry of place; the count copied.
uint16_t copyPlace(void* buf, size_t size, uint64_t place) {
  uint8_t bytes[GED_INDEX_DATA_SIZE];
  ged_index_place_encode(place, bytes);
  return copyOut(buf, size, bytes, sizeof bytes);
}

// Closes and removes an index file that is given up, leaving the table in memory mode.
void discardIndexFile(GedHashTable* t) {
  if (t->index_handle > 0) {
    gedhash_close_file(t->index_handle);
    ::unlink(t->index_path.c_str());
    ged_temp_untrack(t->index_path);
  }
  gedhash_aid_free(t->disk_aid);
  t->disk_aid = nullptr;
  t->index_handle = 0;
  t->index_path.clear();
  t->file_error = 0;
}


// Makes destination's index file (destination a copy of source's record, with its new bucket
// count) and copies source's own pairs into it; the xref map stays with both. False when a
// file step failed: destination's file is then gone and source is as it was.
bool moveInto(GedHashTable* destination, GedHashTable* source) {
  GedXrefMap* map = source->xrefs;
  GedXrefDisk* disk = source->xref_disk;
  uint32_t mapped = static_cast<uint32_t>(source->entry_count - gedhash_own_count(source));
  destination->arena = nullptr;
  destination->buckets = nullptr;
  destination->iter_entry = nullptr;
  destination->xrefs = nullptr;
  destination->xref_disk = nullptr;
  destination->entry_count = 0;
  destination->failure_is_fatal = false;  // until the file holds the pairs they are safe in source
  source->xrefs = nullptr;
  source->xref_disk = nullptr;
  source->entry_count -= mapped;
  bool ok = gedhash_init_file(destination) && gedhash_copy(destination, source);
  source->xrefs = map;
  source->xref_disk = disk;
  source->entry_count += mapped;
  if (!ok) {
    discardIndexFile(destination);
    return false;
  }
  destination->xrefs = map;
  destination->xref_disk = disk;
  destination->entry_count += mapped;
  destination->failure_is_fatal = source->failure_is_fatal;
  return true;
}


// The pair of key among the xrefs on disk, as gedhash_find gives it.
void* findOnXrefDisk(GedHashTable* table, const void* key, uint16_t key_len, void* data,
                     uint16_t* data_len, int16_t* status, size_t data_size) {
  uint64_t place = table->xref_disk->find(key, key_len);
  if (place == UINT64_MAX) {
    *status = -1;
    if (onDisk(table) && data && data_size > 0) static_cast<uint8_t*>(data)[0] = 0;
    return onDisk(table) ? data : nullptr;
  }
  *data_len = copyPlace(data, data_size, place);
  *status = 1;
  return data;
}

}  // namespace

bool gedhash_failed(const GedHashTable* table) { return table && table->file_error != 0; }

uint32_t gedhash_prime_below(uint32_t n) {
  if (n < 2) return 1;
  for (uint32_t c = n;; --c) {
    bool prime = true;
    for (uint32_t d = 2; uint64_t(d) * d <= c; ++d) {
      if (c % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) return c;
  }
}

uint32_t gedhash_hash(const void* key, uint16_t key_len, uint32_t bucket_count, uint32_t key_range) {
  const auto* k = static_cast<const uint8_t*>(key);
  if (bucket_count == 0) return 0;
  if (key_range == 0) {
    uint16_t h = 0;
    for (uint16_t i = 0; i < key_len; ++i)
      h = static_cast<uint16_t>((h << 1) ^ static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(k[i]))));
    return h % bucket_count;
  }
  uint32_t step = key_range / bucket_count;
  if (step == 0) step = 1;
  uint64_t value = 0;  // the digits' decimal number (wrapping at 64 bits)
  for (uint16_t i = 0; i < key_len; ++i)
    if (k[i] >= '0' && k[i] <= '9') value = value * 10 + (k[i] - '0');
  uint64_t q = value / step;
  if (q > bucket_count) q %= bucket_count;
  if (q == bucket_count) q = bucket_count - 1;
  return static_cast<uint32_t>(q);
}

GedHashTable* gedhash_create(GedHashTable* table, uint32_t bucket_request, int32_t budget) {
  if (!table) return nullptr;
  *table = GedHashTable{};
  if (budget > GEDHASH_MAX_BUDGET) budget = GEDHASH_MAX_BUDGET;
  table->bucket_count = gedhash_prime_below(bucket_request);
  table->budget = budget;
  table->remaining = budget;
  int64_t charge = int64_t(kBucketCharge) * table->bucket_count;
  int64_t left = int64_t(budget) - charge;
  if (left < 1) {
    table->remaining = static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left);
    gedhash_init_file(table);
    return table;
  }
  createArena(table);
  left -= charge;
  table->remaining = static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left);
  return table;
}

int gedhash_init_file(GedHashTable* t) {
  gedhash_op_result = 1;
  int fd = gedhash_create_temp(&t->index_path);
  t->disk_aid = gedhash_aid_new(t->bucket_count);
  for (uint32_t h = 0; h < t->bucket_count; ++h) t->disk_aid->ends[h] = {gedhash_home_offset(h), 0};
  t->index_handle = fd;
  if (fd < 0) {
    // No file can be made here (409): its bytes live in memory instead, with the same results.
    t->index_handle = GEDHASH_HANDLE_IN_MEMORY;
    t->index_path.clear();
    t->disk_aid->in_memory = true;
    gedhash_op_result = 1;
  }
  uint8_t zeros[GEDHASH_FIRST_BUCKET] = {};
  gedhash_io_write(t, 0, zeros, sizeof zeros);
  gedhash_io_resize(t, gedhash_initial_length(t->bucket_count));
  gedhash_io_write(t, 0, reinterpret_cast<const uint8_t*>(GEDHASH_SIGNATURE), GEDHASH_SIGNATURE_SIZE);
  if (gedhash_op_result == 0) return 0;
  return gedhash_write_header(t);
}

int gedhash_write_header(GedHashTable* t) {
  if (!t || !onDisk(t)) return 0;
  uint8_t image[GEDHASH_HEADER_SIZE];
  gedhash_encode_header(*t, image);
  return gedhash_io_write(t, GEDHASH_HEADER_OFFSET, image, sizeof image) == long(sizeof image) ? 1 : 0;
}

int gedhash_close(GedHashTable* t) {
  if (!t || !onDisk(t)) return 0;
  // The table's answers are no longer asked for: a failed header write ends nothing.
  t->failure_is_fatal = false;
  int ok = 1;
  if (t->index_handle != GEDHASH_HANDLE_IN_MEMORY) {
    // A file given up after a failed step gets no header: its failure was reported already.
    ok = t->file_error == 0 ? gedhash_write_header(t) : 0;
    if (!ok && t->file_error == 0) ged_error(kErrWrite);
  }
  // (A header that could not be written may have moved the table into memory.)
  if (t->index_handle != GEDHASH_HANDLE_IN_MEMORY && gedhash_close_file(t->index_handle) != 0) ok = 0;
  gedhash_aid_free(t->disk_aid);
  t->disk_aid = nullptr;
  return ok;
}

int gedhash_spill(GedHashTable* table) {
  GedHashTable disk = *table;
  disk.arena = nullptr;
  disk.buckets = nullptr;
  disk.iter_entry = nullptr;
  uint32_t own = gedhash_own_count(table);
  uint32_t wanted = own < kSpillBucketsMax ? own : kSpillBucketsMax;
  // A table expecting more pairs (the key range estimates the records of a GEDCOM file) gets
  // buckets for them at once, so that its chains stay short.
  uint32_t expected = table->key_range > own ? table->key_range : own;
  if (expected / GEDHASH_DISK_LOAD > wanted) wanted = expected / GEDHASH_DISK_LOAD;
  disk.bucket_count = gedhash_prime_below(wanted > table->bucket_count ? wanted : table->bucket_count);
  disk.key_range = table->key_range > table->bucket_count ? table->key_range : table->bucket_count;
  if (!moveInto(&disk, table)) {
    // The pairs are all still in memory: the table stays there, and is not spilled again.
    table->stays_in_memory = true;
    return 0;
  }
  destroyArena(table);
  *table = disk;
  return 1;
}

int gedhash_grow(GedHashTable* table) {
  if (!table || !onDisk(table) || gedhash_failed(table)) return 0;
  // A table whose file failed lives on in memory: its chains are not worth a new file.
  if (table->index_handle == GEDHASH_HANDLE_IN_MEMORY) {
    table->grows = false;
    return 0;
  }
  GedHashTable bigger = *table;
  bigger.disk_aid = nullptr;
  bigger.index_handle = 0;
  bigger.index_path.clear();
  uint32_t own = gedhash_own_count(table);
  uint64_t wanted = std::max<uint64_t>(uint64_t(own) * 2 / GEDHASH_DISK_LOAD, uint64_t(table->bucket_count) * 2);
  bigger.bucket_count = gedhash_prime_below(static_cast<uint32_t>(std::min<uint64_t>(wanted, kGrowBucketsMax)));
  if (bigger.bucket_count <= table->bucket_count || !moveInto(&bigger, table)) {
    table->grows = false;
    return 0;
  }
  discardIndexFile(table);  // the smaller file goes: its header is never read again
  *table = bigger;
  return 1;
}

uint32_t gedhash_own_count(const GedHashTable* table) {
  if (!table) return 0;
  uint64_t mapped = (table->xrefs ? table->xrefs->size() : 0) +
                    (table->xref_disk ? table->xref_disk->size() : 0);
  return table->entry_count > mapped ? static_cast<uint32_t>(table->entry_count - mapped) : 0;
}

bool gedhash_all_mapped(const GedHashTable* table) {
  return table && table->xrefs && gedhash_own_count(table) == 0 &&
         (!table->xref_disk || table->xref_disk->size() == 0);
}

void gedhash_seal_xrefs(GedHashTable* table) {
  if (!table || !table->xref_disk || table->xref_disk->sealed()) return;
  table->xref_disk->seal(table->xrefs, [table]() {
    --table->entry_count;
    ged_error(406);
  });
}

FILE* gedhash_attach(GedHashTable* table, const char* path, const char* mode) {
  if (!table || !path || !*path || !mode || !*mode) {
    ged_error(417);
    return nullptr;
  }
  table->volume = -1;
  table->ged_path = path;
  table->ged_base_path = path;
  table->ged_stream = gedhash_fopen(path, mode);
  table->key_range = 0;
  if (table->ged_stream && fseeko(table->ged_stream, 0, SEEK_END) == 0) {
    uint64_t length = static_cast<uint64_t>(std::max<off_t>(ftello(table->ged_stream), 0));
    table->key_range = static_cast<uint32_t>(std::min<uint64_t>(length / 160, UINT32_MAX));
    std::rewind(table->ged_stream);
  }
  return table->ged_stream;
}

int gedhash_insert(GedHashTable* table, const void* key, uint16_t key_len, const void* data,
                   uint16_t data_len) {
  if (!table || !key || gedhash_failed(table)) return 0;
  static const uint8_t kNoData = 0;
  key_len = resolvedLength(key, key_len);
  data_len = data ? resolvedLength(data, data_len) : 0;  // a key alone stores no data
  if (!data) data = &kNoData;
  bool replacing = false;
  if (table->xrefs) {
    uint32_t ordinal = table->xrefs->find(key, key_len);
    if (ordinal != GED_XREF_NONE) {
      std::optional<GedIndexEntry> entry = data_len == GED_INDEX_DATA_SIZE
          ? ged_index_entry_decode({static_cast<const char*>(data), data_len}) : std::nullopt;
      if (entry) return table->xrefs->insert(key, key_len, ged_place(entry->volume, entry->offset));
      // Data that is no index entry goes to the table itself, in the map's stead.
      table->xrefs->erase(key, key_len);
      --table->entry_count;
      replacing = true;
    }
  }
  if (table->xref_disk && table->xref_disk->sealed() && table->xref_disk->erase(key, key_len)) {
    // The table takes the key from the xrefs on disk.
    --table->entry_count;
    replacing = true;
  }
  if (!onDisk(table) && !table->stays_in_memory &&
      table->remaining - (int32_t(key_len) + data_len + kEntryCharge) < 1)
    gedhash_spill(table);
  int result = onDisk(table) ? gedhash_disk_insert(table, key, key_len, data, data_len)
                             : memInsert(table, key, key_len, data, data_len);
  if (result == 1) ++table->entry_count;
  if (result == 1 && onDisk(table) && table->grows &&
      gedhash_own_count(table) > uint64_t(table->bucket_count) * GEDHASH_GROW_LOAD)
    gedhash_grow(table);
  return replacing && result == 1 ? 2 : result;
}

namespace {

// True once the xref map takes no new keys: they go to disk or to the table's own pairs.
bool xrefMapFull(const GedHashTable* table) {
  return table->xref_disk || table->xrefs_stay || gedhash_own_count(table) > 0;
}

}  // namespace

int gedhash_insert_xref(GedHashTable* table, const void* key, uint16_t key_len, uint64_t place) {
  return key ? gedhash_insert_xref_hashed(table, key, key_len, place, ged_xref_hash(key, key_len)) : 0;
}

int gedhash_insert_xref_hashed(GedHashTable* table, const void* key, uint16_t key_len, uint64_t place,
                               uint64_t hash) {
  if (!table || !key || key_len == 0) return 0;
  if (table->xrefs) {
    // While the map has room every xref goes there; after that it takes only new places of
    // its own keys, and the rest go to disk.
    // (A key of the map entered again then is found when the build ends.)
    int result = xrefMapFull(table) ? 0 : table->xrefs->insertHashed(key, key_len, place, hash);
    if (result == 1) ++table->entry_count;
    if (result != 0) return result;
    if (GedXrefDisk::fits(key_len) && !table->xrefs_stay) {
      if (!table->xref_disk) table->xref_disk = new GedXrefDisk;
      // A key entered twice here is found when the build ends (gedhash_seal_xrefs).
      if (!table->xref_disk->sealed() && table->xref_disk->addHashed(key, key_len, place, hash)) {
        ++table->entry_count;
        return 1;
      }
      // Where no file can be made the rest go to the table, which can live in memory.
      if (table->xref_disk->empty()) {
        delete table->xref_disk;
        table->xref_disk = nullptr;
        table->xrefs_stay = true;
      }
    }
  }
  uint8_t data[GED_INDEX_DATA_SIZE];
  ged_index_place_encode(place, data);
  return gedhash_insert(table, key, key_len, data, sizeof data);
}

uint64_t gedhash_prefetch_xref(const GedHashTable* table, const void* key, uint16_t key_len) {
  uint64_t hash = ged_xref_hash(key, key_len);
  // Once the map is full no insert looks at it.
  if (table && table->xrefs && !xrefMapFull(table)) table->xrefs->prefetch(hash);
  return hash;
}

void* gedhash_find(GedHashTable* table, const void* key, uint16_t key_len, void* data,
                   uint16_t* data_len, int16_t* status, size_t data_size) {
  uint16_t len_sink = 0;
  int16_t status_sink = 0;
  if (!data_len) data_len = &len_sink;
  if (!status) status = &status_sink;
  *data_len = 0;
  if (!table || !key) {
    *status = table ? -1 : -2;
    return nullptr;
  }
  key_len = resolvedLength(key, key_len);
  if (!data) data_size = 0;
  if (table->xrefs) {
    uint32_t ordinal = table->xrefs->find(key, key_len);
    if (ordinal != GED_XREF_NONE) {
      uint64_t place = table->xrefs->place(ordinal);
      *data_len = copyPlace(data, data_size, place);
      *status = 1;
      return data;
    }
  }
  if (table->xref_disk && gedhash_own_count(table) == 0) return findOnXrefDisk(table, key, key_len, data, data_len, status, data_size);
  if (onDisk(table)) {
    void* found = gedhash_disk_find(table, key, key_len, data, data_len, status, data_size);
    if (*status == 1 || !table->xref_disk) return found;
    return findOnXrefDisk(table, key, key_len, data, data_len, status, data_size);
  }
  GedHashEntry* e = table->buckets ? memFind(table, key, key_len, nullptr) : nullptr;
  if (!e && table->xref_disk) return findOnXrefDisk(table, key, key_len, data, data_len, status, data_size);
  if (!e) {
    *status = -1;
    return nullptr;
  }
  *data_len = copyOut(data, data ? data_size : 0, e->data, e->data_len);
  *status = 1;
  return data;
}

std::optional<std::string> gedhash_find_value(GedHashTable* table, const void* key, uint16_t key_len,
                                              size_t max_size) {
  uint8_t small[GEDHASH_VALUE_MAX];
  std::vector<uint8_t> large(max_size > sizeof small ? max_size : 0);
  uint8_t* data = large.empty() ? small : large.data();
  uint16_t length = 0;
  int16_t status = 0;
  gedhash_find(table, key, key_len, data, &length, &status, max_size);
  if (status != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data), length);
}

int gedhash_delete(GedHashTable* table, const void* key, uint16_t key_len) {
  if (!table || !key || gedhash_failed(table)) return 0;
  key_len = resolvedLength(key, key_len);
  int result = 0;
  if (table->xrefs && table->xrefs->erase(key, key_len)) {
    result = 1;
  } else if (onDisk(table)) {
    result = gedhash_disk_delete(table, key, key_len);
  } else if (table->buckets) {
    GedHashEntry* before = nullptr;
    if (GedHashEntry* e = memFind(table, key, key_len, &before)) {
      uint32_t b = gedhash_hash(key, key_len, table->bucket_count, table->key_range);
      (before ? before->next : table->buckets[b]) = e->next;
      result = 1;
    }
  }
  // A key is kept in one place only (an insert takes it off the xrefs on disk).
  if (result == 0 && table->xref_disk && table->xref_disk->erase(key, key_len)) result = 1;
  if (result == 1 && table->entry_count > 0) --table->entry_count;
  return result;
}

void gedhash_rewind(GedHashTable* table) {
  if (!table) return;
  table->iter_bucket = 0;
  table->iter_position = 0;
  table->iter_xref = 0;
  table->iter_disk = 0;
  table->iter_entry = !onDisk(table) && table->buckets ? table->buckets[0] : nullptr;
}

int gedhash_next(GedHashTable* table, void* key, uint16_t* key_len, void* data,
                 uint16_t* data_len, size_t key_size, size_t data_size) {
  uint16_t kl = 0, dl = 0;
  if (!key_len) key_len = &kl;
  if (!data_len) data_len = &dl;
  if (!table) return 0;
  if (!key) key_size = 0;
  if (!data) data_size = 0;
  // The xref map's pairs come first, in the order of their ordinals.
  while (table->xrefs && table->iter_xref < table->xrefs->ordinals()) {
    uint32_t ordinal = table->iter_xref++;
    uint64_t place = table->xrefs->place(ordinal);
    if (place == GedXrefMap::GED_XREF_ERASED) continue;
    std::string_view k = table->xrefs->key(ordinal);
    *key_len = copyOut(key, key_size, k.data(), static_cast<uint16_t>(k.size()));
    *data_len = copyPlace(data, data_size, place);
    return 1;
  }
  if (table->xref_disk) {
    std::string k;
    uint64_t place = 0;
    if (table->xref_disk->entry(&table->iter_disk, &k, &place)) {
      *key_len = copyOut(key, key_size, k.data(), static_cast<uint16_t>(k.size()));
      *data_len = copyPlace(data, data_size, place);
      return 1;
    }
  }
  if (onDisk(table) && !gedhash_failed(table)) {
    int more = gedhash_disk_next(table, key, key_len, data, data_len, key_size, data_size);
    if (more || !gedhash_failed(table)) return more;
  }
  while (!onDisk(table) && table->buckets && table->iter_bucket < table->bucket_count) {
    if (GedHashEntry* e = table->iter_entry) {
      *key_len = copyOut(key, key ? key_size : 0, e->key, e->key_len);
      *data_len = copyOut(data, data ? data_size : 0, e->data, e->data_len);
      table->iter_entry = e->next;
      return 1;
    }
    if (++table->iter_bucket < table->bucket_count) table->iter_entry = table->buckets[table->iter_bucket];
  }
  *key_len = 0;
  *data_len = 0;
  if (key && key_size > 0) static_cast<uint8_t*>(key)[0] = 0;
  if (data && data_size > 0) static_cast<uint8_t*>(data)[0] = 0;
  return 0;
}

int gedhash_copy(GedHashTable* destination, GedHashTable* source) {
  if (!destination || !source) return 0;
  // Room for the largest key and data a table holds, so that nothing is cut.
  std::vector<uint8_t> key(0xFFFF), data(0xFFFF);
  uint16_t key_len = 0, data_len = 0;
  gedhash_rewind(source);
  while (gedhash_next(source, key.data(), &key_len, data.data(), &data_len, key.size(), data.size())) {
    if (gedhash_insert(destination, key.data(), key_len, data.data(), data_len) != 1) return 0;
  }
  return 1;
}

int gedhash_destroy(GedHashTable* table) {
  if (!table) return 0;
  int result = 1;
  delete table->xrefs;
  table->xrefs = nullptr;
  delete table->xref_disk;
  table->xref_disk = nullptr;
  if (!onDisk(table)) {
    destroyArena(table);
  } else {
    gedhash_close(table);
    if (!table->index_path.empty()) {
      if (::unlink(table->index_path.c_str()) != 0) {
        ged_error(kErrRemove);
        result = 0;
      }
      ged_temp_untrack(table->index_path);
    }
    gedhash_aid_free(table->disk_aid);
    table->disk_aid = nullptr;
    table->index_handle = 0;
    table->index_path.clear();
  }
  table->entry_count = 0;
  return result;
}

void gedhash_switch_volume(GedHashTable* table, int16_t volume) {
  constexpr int kOpenTries = 3;  // a volume that is not there is not waited for
  if (!table || volume == table->volume) return;
  if (table->ged_stream) std::fclose(table->ged_stream);
  table->ged_stream = nullptr;
  table->volume = INT16_MIN;  // none is current while a volume that fails to open unwinds
  table->ged_path = gedhash_volume_path(table->ged_base_path, volume);
  for (int i = 0; i < kOpenTries && !table->ged_stream; ++i) {
    table->ged_stream = gedhash_fopen(table->ged_path.c_str(), "rb");
    if (!table->ged_stream) ged_error(412);
  }
  // Without a stream no volume is current, so the next switch tries again.
  table->volume = table->ged_stream ? volume : INT16_MIN;
}

uint64_t gedhash_lookup_offset(GedHashTable* table, const char* xref) {
  if (!table || !xref) return GEDHASH_NO_OFFSET;
  if (*xref == '@') ++xref;
  size_t n = std::strcspn(xref, "@");
  std::optional<GedIndexEntry> entry = ged_index_entry_find(table, xref, n);
  if (!entry) return GEDHASH_NO_OFFSET;
  gedhash_switch_volume(table, entry->volume);
  if (table->volume != entry->volume) return GEDHASH_NO_OFFSET;  // the volume could not be opened
  return entry->offset;
}
