#include "index/bucket_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/fnv_hash.h"
#include "core/low_memory.h"
#include "index/file_ops.h"
#include "index/hash_table.h"

namespace {

constexpr int16_t kErrRead = 402;
constexpr int16_t kErrWrite = 408;
constexpr int kFilterProbes = 4;

uint16_t hintTag(uint64_t h) { return static_cast<uint16_t>(h >> 48); }

// The probe-th filter bit of hash h (double hashing).
uint32_t filterBit(uint64_t h, int probe) {
  uint64_t step = (h >> 32) | 1;
  return static_cast<uint32_t>((h + step * static_cast<uint64_t>(probe)) % GEDHASH_FILTER_BITS);
}

// Keeps the mirror in step with bytes now in the file at pos.
void mirrorStore(GedHashDiskAid* aid, uint32_t pos, const uint8_t* bytes, size_t n) {
  uint64_t end = uint64_t(pos) + n;
  if (end > aid->length) aid->length = static_cast<uint32_t>(end);
  if (!aid->mirrored) return;
  if (aid->length > GEDHASH_MIRROR_LIMIT && !aid->in_memory) {
    aid->mirrored = false;
    std::vector<uint8_t>().swap(aid->mirror);
    return;
  }
  if (aid->mirror.size() < aid->length) aid->mirror.resize(aid->length, 0);
  std::memcpy(aid->mirror.data() + pos, bytes, n);
}

// Marks the running operation failed and the table's file as given up after a step that failed
// with code (reported by the step itself unless report); ends the program where that is fatal.
void giveUp(GedHashTable* table, int16_t code, bool report) {
  if (report) ged_error(code);
  gedhash_op_result = 0;
  table->file_error = code;
  if (table->failure_is_fatal) throw stirpex::core::Error(gedhash_failure_text(code));
}

// Takes the whole file into the mirror, which is then the table's only store, and removes the
// file; false when the file cannot be read back. The table's results stay exactly the same.
bool moveIntoMemory(GedHashTable* table) {
  GedHashDiskAid* aid = table->disk_aid;
  if (!aid) return false;
  if (!aid->mirrored) {
    std::vector<uint8_t> bytes;
    try {
      GedAllocMayFail mayFail;
      bytes.resize(aid->length);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (uint32_t at = 0; at < aid->length;) {
      long got = ::pread(table->index_handle, bytes.data() + at, aid->length - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += static_cast<uint32_t>(got);
    }
    aid->mirror.swap(bytes);
    aid->mirrored = true;
  }
  aid->in_memory = true;
  ::close(table->index_handle);
  if (::unlink(table->index_path.c_str()) == 0) ged_temp_untrack(table->index_path);
  table->index_handle = GEDHASH_HANDLE_IN_MEMORY;
  table->index_path.clear();
  return true;
}

// After a write step that failed (reported by the step itself unless report): the table goes on
// in memory, or, when its file cannot be read back, gives it up. True when it goes on.
// err: why the step failed (a write that stores only part of its bytes: the disk is full).
bool writeFailed(GedHashTable* table, bool report, int err) {
  if (report) ged_error_because(kErrWrite, gedhash_handle_failure("writing", table->index_handle, err));
  if (moveIntoMemory(table)) return true;
  giveUp(table, kErrWrite, false);
  return false;
}

// True when the table's file was given up after a failed step: nothing more is tried on it.
bool refused(GedHashTable* table) {
  if (table->file_error == 0) return false;
  gedhash_op_result = 0;
  return true;
}

}  // namespace

const char* gedhash_failure_text(int16_t code) {
  return code == kErrWrite ? "Could not write the index file: the disk may be full."
                           : "Could not read the index file.";
}

GedHashDiskAid* gedhash_aid_new(uint32_t buckets) {
  auto* aid = new GedHashDiskAid;
  aid->filter = static_cast<uint64_t*>(std::calloc(GEDHASH_FILTER_BITS / 64, sizeof(uint64_t)));
  aid->hints = static_cast<GedRecordHint*>(std::calloc(GEDHASH_HINT_SLOTS, sizeof(GedRecordHint)));
  aid->ends.resize(buckets);
  aid->deleted.assign(buckets, 0);
  return aid;
}

void gedhash_aid_free(GedHashDiskAid* aid) {
  if (!aid) return;
  std::free(aid->filter);
  std::free(aid->hints);
  delete aid;
}

uint64_t gedhash_key_hash(const uint8_t* key, uint16_t key_len) { return ged_fnv1a(key, key_len); }

bool gedhash_aid_may_hold(const GedHashDiskAid* aid, uint64_t h) {
  if (!aid || !aid->filter) return true;
  for (int p = 0; p < kFilterProbes; ++p) {
    uint32_t bit = filterBit(h, p);
    if (!(aid->filter[bit / 64] & (1ull << (bit % 64)))) return false;
  }
  return true;
}

void gedhash_aid_add(GedHashDiskAid* aid, uint64_t h) {
  if (!aid || !aid->filter) return;
  for (int p = 0; p < kFilterProbes; ++p) {
    uint32_t bit = filterBit(h, p);
    aid->filter[bit / 64] |= 1ull << (bit % 64);
  }
}

const GedRecordHint* gedhash_aid_hint(const GedHashDiskAid* aid, uint64_t h) {
  if (!aid || !aid->hints) return nullptr;
  const GedRecordHint& hint = aid->hints[h % GEDHASH_HINT_SLOTS];
  return hint.bucket != 0 && hint.tag == hintTag(h) ? &hint : nullptr;
}

void gedhash_aid_remember(GedHashDiskAid* aid, uint64_t h, uint32_t bucket, uint32_t offset) {
  if (!aid || !aid->hints) return;
  aid->hints[h % GEDHASH_HINT_SLOTS] = {bucket, static_cast<uint16_t>(offset), hintTag(h)};
}

long gedhash_io_read(GedHashTable* table, uint32_t pos, uint8_t* buffer, size_t n) {
  if (refused(table)) return -1;
  GedHashDiskAid* aid = table->disk_aid;
  if (!aid || !aid->mirrored) {
    long got = gedhash_pread(table->index_handle, buffer, n, pos);
    if (got < 0) giveUp(table, kErrRead, false);
    return got;
  }
  if (pos >= aid->mirror.size()) return 0;
  size_t got = std::min<size_t>(n, aid->mirror.size() - pos);
  std::memcpy(buffer, aid->mirror.data() + pos, got);
  return static_cast<long>(got);
}

long gedhash_io_write(GedHashTable* table, uint32_t pos, const uint8_t* buffer, size_t n) {
  if (refused(table)) return -1;
  GedHashDiskAid* aid = table->disk_aid;
  if (!aid || !aid->in_memory) {
    int result = gedhash_op_result;  // a failure the table gets round leaves the result as it was
    long written = gedhash_pwrite(table->index_handle, buffer, n, pos);
    // A bucket written in part is as bad as one not written: the chain would be damaged.
    if (written < 0 || static_cast<size_t>(written) < n) {
      if (!writeFailed(table, written >= 0, ENOSPC)) return -1;
      gedhash_op_result = result;
    }
  }
  if (table->disk_aid) mirrorStore(table->disk_aid, pos, buffer, n);
  return static_cast<long>(n);
}

bool gedhash_io_resize(GedHashTable* table, uint32_t length) {
  if (refused(table)) return false;
  GedHashDiskAid* aid = table->disk_aid;
  if ((!aid || !aid->in_memory) && ::ftruncate(table->index_handle, static_cast<off_t>(length)) != 0 &&
      !writeFailed(table, true, errno))
    return false;
  if (!aid) return true;
  aid->length = length;
  if (aid->in_memory) {
    aid->mirror.resize(length, 0);
  } else if (aid->mirrored && length > GEDHASH_MIRROR_LIMIT) {
    aid->mirrored = false;
    std::vector<uint8_t>().swap(aid->mirror);
  } else if (aid->mirrored) {
    aid->mirror.resize(length, 0);
  }
  return true;
}

uint32_t gedhash_io_length(GedHashTable* table) {
  if (table->disk_aid) return table->disk_aid->length;
  struct stat st {};
  if (::fstat(table->index_handle, &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_size);
}
