// The disk side of GedHashTable: insert, find, delete and iteration over the
// buckets of the index file. One bucket at a time is examined in one buffer
// shared by every table; a changed bucket is written back before the operation
// moves on or ends.
#include "index/bucket_store.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "index/bucket_format.h"
#include "index/bucket_io.h"
#include "index/file_ops.h"
#include "index/hash_table.h"

namespace {

constexpr int16_t kErrMarker = 403;
// Largest key + data stored: the record, its header and a link marker behind it fit a bucket.
constexpr uint32_t kMaxNeed = GEDHASH_BUCKET_SIZE - 2 * GEDHASH_RECORD_HEADER;

enum Status { kEnd = 0, kDeleted = 1, kLink = 2, kSameKey = 3, kOtherKey = 4 };

// Working state of the running disk operation (operations never overlap).
struct DiskOp {
  uint8_t buffer[GEDHASH_BUCKET_SIZE];
  uint32_t bucket_pos;
  bool dirty;
  uint32_t cursor;
  GedHashTable* table;
  const uint8_t* key;
  uint16_t key_len;
  const uint8_t* data;
  uint16_t data_len;
  uint64_t key_hash;
  uint32_t home;
  GedBucketRecord record;
  uint32_t cand_pos;
  uint32_t cand_slot;
  uint32_t cand_span;  // 0: no candidate
  bool replacing;
  uint32_t hops;       // buckets entered; bounds a damaged chain
};

DiskOp op;

void begin(GedHashTable* table, const void* key, uint16_t key_len, const void* data,
           uint16_t data_len) {
  op.table = table;
  op.key = static_cast<const uint8_t*>(key);
  op.key_len = key_len;
  op.data = static_cast<const uint8_t*>(data);
  op.data_len = data_len;
  op.dirty = false;
  op.cand_span = 0;
  op.replacing = false;
  op.hops = 0;
  op.home = gedhash_hash(key, key_len, table->bucket_count, table->key_range);
  op.key_hash = gedhash_key_hash(op.key, key_len);
  gedhash_op_result = 1;
}

bool failed() { return gedhash_op_result == 0; }

// Reads the 617 bytes at pos into buf; bytes past the end of the file read as zero.
bool readBucket(uint32_t pos, uint8_t* buf) {
  long n = gedhash_io_read(op.table, pos, buf, GEDHASH_BUCKET_SIZE);
  if (n < 0) return false;
  std::memset(buf + n, 0, GEDHASH_BUCKET_SIZE - static_cast<size_t>(n));
  return true;
}

bool writeBucket(uint32_t pos, const uint8_t* buf) {
  return gedhash_io_write(op.table, pos, buf, GEDHASH_BUCKET_SIZE) >= 0;
}

// Makes the bucket at pos the one in hand, cursor at its start.
bool enter(uint32_t pos) {
  op.bucket_pos = pos;
  op.cursor = 0;
  ++op.hops;
  return readBucket(pos, op.buffer);
}

bool loadHome() { return enter(gedhash_home_offset(op.home)); }

bool flush() {
  if (!op.dirty) return true;
  op.dirty = false;
  return writeBucket(op.bucket_pos, op.buffer);
}

// Ends a chain that is damaged: 403, then treated as its end.
Status damaged() {
  ged_error(kErrMarker);
  if (op.table->disk_aid) op.table->disk_aid->trusted = false;
  return kEnd;
}

// Status of the record at the cursor.
Status examine() {
  if (op.cursor + 4 > GEDHASH_BUCKET_SIZE) return damaged();
  const uint8_t* p = op.buffer + op.cursor;
  uint16_t key_len = ged_get16(p);
  uint16_t data_len = ged_get16(p + 2);
  if (key_len == 0 && data_len == GEDHASH_MARK_END) {
    op.record = {0, 0, 0};
    return kEnd;
  }
  if (op.cursor + GEDHASH_RECORD_HEADER > GEDHASH_BUCKET_SIZE) return damaged();
  op.record = gedhash_decode_record(p);
  if (key_len == 0) {
    if (data_len > GEDHASH_MARK_LINK) return damaged();
    if (data_len == GEDHASH_MARK_DELETED &&
        op.cursor + GEDHASH_RECORD_HEADER + uint64_t(op.record.span) > GEDHASH_BUCKET_SIZE)
      return damaged();
    return data_len == GEDHASH_MARK_LINK ? kLink : kDeleted;
  }
  uint64_t room = uint64_t(op.record.span);
  if (room < uint32_t(key_len) + data_len ||
      op.cursor + GEDHASH_RECORD_HEADER + room > GEDHASH_BUCKET_SIZE)
    return damaged();
  if (key_len == op.key_len && op.key && std::memcmp(p + GEDHASH_RECORD_HEADER, op.key, key_len) == 0)
    return kSameKey;
  return kOtherKey;
}

void advance() { op.cursor += GEDHASH_RECORD_HEADER + op.record.span; }

bool followLink() {
  if (!flush()) return false;
  uint32_t limit = gedhash_io_length(op.table) / GEDHASH_BUCKET_SIZE + op.table->bucket_count + 2;
  if (op.hops > limit) {
    damaged();
    return false;
  }
  return enter(op.record.span);
}

// Writes the operation's record into the slot at buf + slot, keeping its span; buf holds the bucket at pos.
void fillSlot(uint8_t* buf, uint32_t pos, uint32_t slot, uint32_t span) {
  gedhash_aid_remember(op.table->disk_aid, op.key_hash, pos, slot);
  uint8_t* p = buf + slot;
  gedhash_encode_record(p, {op.key_len, op.data_len, span});
  std::memcpy(p + GEDHASH_RECORD_HEADER, op.key, op.key_len);
  std::memcpy(p + GEDHASH_RECORD_HEADER + op.key_len, op.data, op.data_len);
}

void slotReused() {
  GedHashDiskAid* aid = op.table->disk_aid;
  if (aid && aid->deleted[op.home] > 0) --aid->deleted[op.home];
}

void slotDeleted() {
  GedHashDiskAid* aid = op.table->disk_aid;
  if (aid) ++aid->deleted[op.home];
}

// Marks the record at the cursor deleted, keeping its span.
void markDeleted() {
  ged_put16(op.buffer + op.cursor, 0);
  ged_put16(op.buffer + op.cursor + 2, GEDHASH_MARK_DELETED);
  op.dirty = true;
  slotDeleted();
}

// Writes the record into the best-fit candidate slot.
bool writeCandidate() {
  slotReused();
  if (op.cand_pos == op.bucket_pos) {
    fillSlot(op.buffer, op.bucket_pos, op.cand_slot, op.cand_span);
    op.dirty = true;
    return true;
  }
  uint8_t other[GEDHASH_BUCKET_SIZE];
  if (!readBucket(op.cand_pos, other)) return false;
  fillSlot(other, op.cand_pos, op.cand_slot, op.cand_span);
  return writeBucket(op.cand_pos, other);
}

void noteEnd(uint32_t bucket, uint32_t offset) {
  GedHashDiskAid* aid = op.table->disk_aid;
  if (aid) aid->ends[op.home] = {bucket, offset};
}

// At the chain's end marker: append the record behind it, or continue the chain in a new bucket.
bool appendAtEnd() {
  uint32_t need = uint32_t(op.key_len) + op.data_len;
  if (op.cursor + need + GEDHASH_APPEND_RESERVE < GEDHASH_BUCKET_SIZE) {
    fillSlot(op.buffer, op.bucket_pos, op.cursor, need);
    uint32_t end = op.cursor + GEDHASH_RECORD_HEADER + need;
    gedhash_encode_end(op.buffer + end);
    op.dirty = true;
    noteEnd(op.bucket_pos, end);
    return true;
  }
  uint32_t length = gedhash_io_length(op.table);
  gedhash_encode_record(op.buffer + op.cursor, {0, GEDHASH_MARK_LINK, length});
  if (!writeBucket(op.bucket_pos, op.buffer)) return false;
  op.bucket_pos = length;
  fillSlot(op.buffer, length, 0, need);
  gedhash_encode_end(op.buffer + GEDHASH_RECORD_HEADER + need);
  op.dirty = true;
  noteEnd(length, GEDHASH_RECORD_HEADER + need);
  return true;
}

// A new key with no deleted slot in its chain goes straight to the chain's end.
bool fastAppendPossible() {
  GedHashDiskAid* aid = op.table->disk_aid;
  return aid && aid->trusted && aid->deleted[op.home] == 0 && !gedhash_aid_may_hold(aid, op.key_hash);
}

// True when the key's record stands where it was last seen; it is then at the cursor.
bool atHint() {
  const GedRecordHint* hint = gedhash_aid_hint(op.table->disk_aid, op.key_hash);
  if (!hint) return false;
  uint32_t offset = hint->offset;
  if (!enter(hint->bucket)) return false;
  op.cursor = offset;
  return examine() == kSameKey;
}

// A key whose record holds the new data in its slot is replaced in place, wherever it stands.
bool replaceAtHint() {
  uint32_t need = uint32_t(op.key_len) + op.data_len;
  if (!atHint() || op.record.span < need) return false;
  gedhash_op_result = 2;
  fillSlot(op.buffer, op.bucket_pos, op.cursor, op.record.span);
  op.dirty = true;
  return true;
}

bool fastAppend() {
  const GedChainEnd& end = op.table->disk_aid->ends[op.home];
  if (!enter(end.bucket)) return false;
  op.cursor = end.offset;
  if (examine() != kEnd) {
    op.table->disk_aid->trusted = false;
    return false;
  }
  return appendAtEnd();
}

enum Step { kGoOn, kPlaced, kFailed };

Step placed(bool ok) { return ok ? kPlaced : kFailed; }

// At a deleted slot: taken at once after the key's own record was given up, else maybe the best fit.
Step atDeletedSlot(uint32_t need) {
  uint32_t span = op.record.span;
  if (op.replacing && span >= need) {
    fillSlot(op.buffer, op.bucket_pos, op.cursor, span);
    op.dirty = true;
    slotReused();
    return kPlaced;
  }
  if (!op.replacing && span >= need && (op.cand_span == 0 || span - need < op.cand_span - need)) {
    op.cand_pos = op.bucket_pos;
    op.cand_slot = op.cursor;
    op.cand_span = span;
  }
  advance();
  return kGoOn;
}

// At the key's own record: overwritten when the slot is big enough, else given up.
Step atOwnRecord(uint32_t need) {
  if (!failed()) gedhash_op_result = 2;
  op.replacing = true;
  if (op.record.span >= need) {
    fillSlot(op.buffer, op.bucket_pos, op.cursor, op.record.span);
    op.dirty = true;
    return kPlaced;
  }
  markDeleted();
  if (op.cand_span != 0) return placed(writeCandidate());
  advance();
  return kGoOn;
}

// Scans the chain for the key, a slot to reuse, or its end; true when the record was placed.
bool scanAndPlace() {
  uint32_t need = uint32_t(op.key_len) + op.data_len;
  if (!loadHome()) return false;
  for (;;) {
    Step step = kGoOn;
    switch (examine()) {
      case kDeleted:
        step = atDeletedSlot(need);
        break;
      case kSameKey:
        step = atOwnRecord(need);
        break;
      case kOtherKey:
        advance();
        break;
      case kLink:
        step = followLink() ? kGoOn : kFailed;
        break;
      case kEnd:
        step = placed(op.cand_span != 0 ? writeCandidate() : appendAtEnd());
        break;
    }
    if (step != kGoOn) return step == kPlaced;
  }
}

}  // namespace

int gedhash_disk_insert(GedHashTable* table, const void* key, uint16_t key_len, const void* data,
                        uint16_t data_len) {
  if (uint32_t(key_len) + data_len + GEDHASH_RECORD_HEADER > GEDHASH_BUCKET_SIZE) return 0;
  if (uint32_t(key_len) + data_len > kMaxNeed) return 0;
  begin(table, key, key_len, data, data_len);
  bool placed = fastAppendPossible() ? fastAppend() : replaceAtHint();
  if (!placed && !failed()) {
    op.dirty = false;
    op.cand_span = 0;
    op.replacing = false;
    op.hops = 0;
    placed = scanAndPlace();
  }
  if (!flush() || !placed) gedhash_op_result = 0;
  if (gedhash_op_result == 0 && table->disk_aid) table->disk_aid->trusted = false;
  if (gedhash_op_result == 1) gedhash_aid_add(table->disk_aid, op.key_hash);
  return gedhash_op_result;
}

void* gedhash_disk_find(GedHashTable* table, const void* key, uint16_t key_len, void* data,
                        uint16_t* data_len, int16_t* status, size_t data_size) {
  begin(table, key, key_len, nullptr, 0);
  *status = -1;
  *data_len = 0;
  if (data && data_size > 0) static_cast<uint8_t*>(data)[0] = 0;
  if (!gedhash_aid_may_hold(table->disk_aid, op.key_hash)) return data;
  bool found = atHint();
  if (failed()) return data;
  if (!found) {
    op.hops = 0;
    if (!loadHome()) return data;
  }
  for (;;) {
    switch (found ? kSameKey : examine()) {
      case kSameKey: {
        size_t n = std::min<size_t>(op.record.data_len, data_size);
        if (n > 0) std::memcpy(data, op.buffer + op.cursor + GEDHASH_RECORD_HEADER + op.key_len, n);
        *data_len = static_cast<uint16_t>(n);
        *status = 1;
        gedhash_aid_remember(table->disk_aid, op.key_hash, op.bucket_pos, op.cursor);
        return data;
      }
      case kEnd:
        return data;
      case kLink:
        if (!followLink()) return data;
        break;
      default:
        advance();
    }
  }
}

int gedhash_disk_delete(GedHashTable* table, const void* key, uint16_t key_len) {
  begin(table, key, key_len, nullptr, 0);
  if (!gedhash_aid_may_hold(table->disk_aid, op.key_hash)) return 0;
  bool found = atHint();
  if (failed()) return 0;
  if (!found) {
    op.hops = 0;
    if (!loadHome()) return 0;
  }
  for (;;) {
    switch (found ? kSameKey : examine()) {
      case kSameKey:
        markDeleted();
        flush();
        return gedhash_op_result;
      case kEnd:
        return 0;
      case kLink:
        if (!followLink()) return 0;
        break;
      default:
        advance();
    }
  }
}

namespace {

// Copies the live record at the cursor out of the buffer.
void copyPairOut(void* key, uint16_t* key_len, void* data, uint16_t* data_len, size_t key_size,
                 size_t data_size) {
  const uint8_t* p = op.buffer + op.cursor + GEDHASH_RECORD_HEADER;
  size_t kn = std::min<size_t>(op.record.key_len, key_size);
  size_t dn = std::min<size_t>(op.record.data_len, data_size);
  if (kn > 0) std::memcpy(key, p, kn);
  if (dn > 0) std::memcpy(data, p + op.record.key_len, dn);
  *key_len = static_cast<uint16_t>(kn);
  *data_len = static_cast<uint16_t>(dn);
}

void endOfPairs(void* key, uint16_t* key_len, void* data, uint16_t* data_len, size_t key_size,
                size_t data_size) {
  if (key && key_size > 0) static_cast<uint8_t*>(key)[0] = 0;
  if (data && data_size > 0) static_cast<uint8_t*>(data)[0] = 0;
  *key_len = 0;
  *data_len = 0;
}

}  // namespace

int gedhash_disk_next(GedHashTable* table, void* key, uint16_t* key_len, void* data,
                      uint16_t* data_len, size_t key_size, size_t data_size) {
  op.table = table;
  op.key = nullptr;
  op.key_len = 0;
  op.dirty = false;
  op.hops = 0;
  gedhash_op_result = 1;
  uint32_t pos = table->iter_position == 0 ? GEDHASH_FIRST_BUCKET : table->iter_position;
  if (!enter(pos)) return 0;
  for (;;) {
    switch (examine()) {
      case kEnd:
        if (table->iter_bucket >= table->bucket_count) {
          endOfPairs(key, key_len, data, data_len, key_size, data_size);
          return 0;
        }
        ++table->iter_bucket;
        op.hops = 0;
        if (!enter(gedhash_home_offset(table->iter_bucket))) return 0;
        break;
      case kDeleted:
        advance();
        break;
      case kLink:
        if (!followLink()) return 0;
        break;
      default:
        copyPairOut(key, key_len, data, data_len, key_size, data_size);
        advance();
        table->iter_position = op.bucket_pos + op.cursor;
        return gedhash_op_result;
    }
  }
}
