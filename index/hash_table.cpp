// GedHashTable in memory under its budget, the move to an index file, and the
// operations that pick the memory or the disk side.
#include "index/hash_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/pool.h"
#include "index/bucket_format.h"
#include "index/bucket_io.h"
#include "index/bucket_store.h"
#include "index/file_ops.h"
#include "index/index_entry.h"
#include "index/volumes.h"

namespace {

constexpr int16_t kErrWrite = 408;
constexpr int16_t kErrOpen = 409;
constexpr int16_t kErrRemove = 415;
// Budget charged for one bucket and for one entry beyond its key and data.
constexpr int32_t kBucketCharge = 4;
constexpr int32_t kEntryCharge = 16;
// Most buckets a table gets when it moves to disk.
constexpr uint32_t kSpillBucketsMax = 400;
constexpr char kTempTemplate[] = "GDHXXXXXX";

bool onDisk(const GedHashTable* t) { return t->index_handle != 0; }

uint16_t resolvedLength(const void* bytes, uint16_t len) {
  if (len != 0) return len;
  size_t n = std::strlen(static_cast<const char*>(bytes)) + 1;
  return n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
}

// The pool rounds every request up to GED_POOL_ALIGN bytes and its blocks start so
// aligned, so the bucket array and the entries it hands out one after another keep
// their pointer fields aligned.
static_assert(alignof(GedHashEntry) <= GED_POOL_ALIGN && alignof(GedHashEntry*) <= GED_POOL_ALIGN);

// Sets up the memory side: a pool of the budget's size holding the bucket array.
bool createPool(GedHashTable* t) {
  GedPool* pool = ged_pool_create(static_cast<uint16_t>(t->budget), 0);
  if (!pool) return false;
  GedPoolScope scope(pool, true);
  auto* buckets = static_cast<GedHashEntry**>(ged_pool_alloc(static_cast<uint32_t>(sizeof(GedHashEntry*) * t->bucket_count)));
  if (!buckets) return false;
  std::memset(buckets, 0, sizeof(GedHashEntry*) * t->bucket_count);
  t->pool = scope.keep();
  t->buckets = buckets;
  return true;
}

void destroyPool(GedHashTable* t) {
  if (!t->pool) return;
  { GedPoolScope gone(t->pool, true); }
  t->pool = nullptr;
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
  GedPoolScope scope(t->pool);
  int result = 0;
  if (GedHashEntry* e = memFind(t, key, key_len, nullptr)) {
    uint8_t* room = e->data;
    if (e->data_len < data_len) room = static_cast<uint8_t*>(ged_pool_alloc(data_len));
    t->remaining -= data_len;
    if (room) {
      e->data = room;
      std::memcpy(e->data, data, data_len);
      e->data_len = data_len;
      result = 2;
    }
  } else if (auto* e = static_cast<GedHashEntry*>(ged_pool_alloc(static_cast<uint32_t>(sizeof(GedHashEntry) + key_len + data_len)))) {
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

// Creates the index file exclusively under a fresh name; its handle (never 0) or -1 (409).
int createIndexFile(std::string* path) {
  char name[sizeof kTempTemplate];
  std::memcpy(name, kTempTemplate, sizeof kTempTemplate);
  int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd == 0) {  // 0 means memory mode in the table record: move the handle
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  if (fd < 0) {
    int err = errno;
    ged_error_because(kErrOpen, ged_failure("creating the index file", ged_absolute_path(kTempTemplate), err));
    gedhash_op_result = 0;
    if (name[3] != 'X') ::unlink(name);
    return -1;
  }
  *path = ged_absolute_path(name);
  ged_temp_track(*path);
  gedhash_name_handle(fd, *path);
  return fd;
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
  uint16_t low = 0;  // the digits' decimal number, low 16 bits
  for (uint16_t i = 0; i < key_len; ++i)
    if (k[i] >= '0' && k[i] <= '9') low = static_cast<uint16_t>(low * 10 + (k[i] - '0'));
  auto value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(low)));
  uint32_t q = value / step;
  if (q > bucket_count) q %= bucket_count;
  if (q == bucket_count) q = bucket_count - 1;
  return q;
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
  if (left < 1 || !createPool(table)) {
    table->remaining = static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left);
    gedhash_init_file(table);
    return table;
  }
  left -= charge;
  table->remaining = static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left);
  return table;
}

int gedhash_init_file(GedHashTable* t) {
  gedhash_op_result = 1;
  int fd = createIndexFile(&t->index_path);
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
    if (!ok && t->file_error == 0) ged_error(kErrWrite, nullptr);
  }
  // (A header that could not be written may have moved the table into memory.)
  if (t->index_handle != GEDHASH_HANDLE_IN_MEMORY && gedhash_close_file(t->index_handle) != 0) ok = 0;
  gedhash_aid_free(t->disk_aid);
  t->disk_aid = nullptr;
  return ok;
}

int gedhash_spill(GedHashTable* table) {
  GedHashTable disk = *table;
  disk.pool = nullptr;
  disk.buckets = nullptr;
  disk.iter_entry = nullptr;
  uint32_t wanted = table->entry_count < kSpillBucketsMax ? table->entry_count : kSpillBucketsMax;
  disk.bucket_count = gedhash_prime_below(wanted > table->bucket_count ? wanted : table->bucket_count);
  disk.key_range = table->key_range > table->bucket_count ? table->key_range : table->bucket_count;
  disk.entry_count = 0;
  disk.failure_is_fatal = false;  // until the file holds the pairs they are safe in memory
  if (!gedhash_init_file(&disk) || !gedhash_copy(&disk, table)) {
    // The pairs are all still in memory: the table stays there, and is not spilled again.
    discardIndexFile(&disk);
    table->stays_in_memory = true;
    return 0;
  }
  disk.failure_is_fatal = table->failure_is_fatal;
  destroyPool(table);
  *table = disk;
  return 1;
}

FILE* gedhash_attach(GedHashTable* table, const char* path, const char* mode) {
  if (!table || !path || !*path || !mode || !*mode) {
    ged_error(417, nullptr);
    return nullptr;
  }
  table->volume = -1;
  table->ged_path = path;
  table->ged_base_path = path;
  table->ged_stream = gedhash_fopen(path, mode);
  table->key_range = 0;
  if (table->ged_stream && std::fseek(table->ged_stream, 0, SEEK_END) == 0) {
    long length = std::ftell(table->ged_stream);
    table->key_range = length > 0 ? static_cast<uint32_t>(length / 160) : 0;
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
  if (!onDisk(table) && !table->stays_in_memory &&
      table->remaining - (int32_t(key_len) + data_len + kEntryCharge) < 1)
    gedhash_spill(table);
  int result = onDisk(table) ? gedhash_disk_insert(table, key, key_len, data, data_len)
                             : memInsert(table, key, key_len, data, data_len);
  if (result == 1) ++table->entry_count;
  return result;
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
  if (onDisk(table)) return gedhash_disk_find(table, key, key_len, data, data_len, status, data_size);
  GedHashEntry* e = table->buckets ? memFind(table, key, key_len, nullptr) : nullptr;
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
  if (onDisk(table)) {
    result = gedhash_disk_delete(table, key, key_len);
  } else if (table->buckets) {
    GedHashEntry* before = nullptr;
    if (GedHashEntry* e = memFind(table, key, key_len, &before)) {
      uint32_t b = gedhash_hash(key, key_len, table->bucket_count, table->key_range);
      (before ? before->next : table->buckets[b]) = e->next;
      result = 1;
    }
  }
  if (result == 1 && table->entry_count > 0) --table->entry_count;
  return result;
}

void gedhash_rewind(GedHashTable* table) {
  if (!table) return;
  table->iter_bucket = 0;
  table->iter_position = 0;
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
  if (!onDisk(table)) {
    destroyPool(table);
  } else {
    gedhash_close(table);
    if (!table->index_path.empty()) {
      if (::unlink(table->index_path.c_str()) != 0) {
        ged_error(kErrRemove, nullptr);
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
  table->ged_path = gedhash_volume_path(table->ged_base_path, volume);
  for (int i = 0; i < kOpenTries && !table->ged_stream; ++i) {
    table->ged_stream = gedhash_fopen(table->ged_path.c_str(), "rb");
    if (!table->ged_stream) ged_error(412, nullptr);
  }
  // Without a stream no volume is current, so the next switch tries again.
  table->volume = table->ged_stream ? volume : INT16_MIN;
}

uint32_t gedhash_lookup_offset(GedHashTable* table, const char* xref) {
  if (!table || !xref) return GEDHASH_NO_OFFSET;
  if (*xref == '@') ++xref;
  size_t n = std::strcspn(xref, "@");
  std::optional<GedIndexEntry> entry = ged_index_entry_find(table, xref, n);
  if (!entry) return GEDHASH_NO_OFFSET;
  gedhash_switch_volume(table, entry->volume);
  if (table->volume != entry->volume) return GEDHASH_NO_OFFSET;  // the volume could not be opened
  return entry->offset;
}
