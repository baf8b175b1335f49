/*
 * An open-addressing hash table that maps keys to 64-bit places within a byte budget. The hash
 * leads to a slot, the slot to an ordinal, and the ordinal to a record in a fixed chunk, which
 * holds a short key itself or points into the arena. An insertion finds its slot, grows the slots
 * if needed, then makes room for the record and key, and only then writes. Growth that would pass
 * the budget is refused before anything is allocated, and the insertion returns 0 with no key
 * stored.
 */
#include "index/xref_map.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/byte_order.h"
#include "core/fnv_hash.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

// Slots kept free: the map grows its slots when more than this share is taken.
constexpr size_t kLoadNumerator = 3, kLoadDenominator = 4;
constexpr size_t kFirstSlots = 1024;

constexpr size_t kHugePage = size_t(2) << 20;

// Bytes of memory (uninitialised); from 2 MiB on in huge pages where the system lends them:
// the slots are read at random, and a lookup in huge pages misses the page tables far less.
// Without memory, as operator new: the program's memory error, or std::bad_alloc inside a
// GedAllocMayFail scope.
void* hugeAlloc(size_t bytes) {
  size_t align = bytes >= kHugePage ? kHugePage : 64;
  // aligned_alloc wants a size that is a multiple of the alignment: 3 MiB becomes 4 MiB.
  size_t rounded = (bytes + align - 1) / align * align;
  void* p;
  // A handler may free memory and return, so the allocation is tried again until it succeeds or
  // something throws.
  while (!(p = std::aligned_alloc(align, rounded))) {
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
  if (align == kHugePage) ::madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

// The smallest power of two, from 1024 up, that holds the keys at three quarters full: 1000 keys
// get 2048 slots, since 1024 would hold 768.
size_t slotsFor(size_t keys) {
  size_t n = kFirstSlots;
  while (n * kLoadNumerator / kLoadDenominator < keys) n *= 2;
  return n;
}

}  // namespace

GedXrefMap::GedXrefMap(size_t budget, size_t expected) : budget_(budget) {
  // Half the estimate: an estimate from the file's length runs high, and the slots grow.
  size_t slots = slotsFor(expected / 2);
  // Slots for more keys than the budget can hold are never needed.
  while (slots > kFirstSlots && slots * sizeof(uint32_t) * 4 > budget_) slots /= 2;
  slots_.reset(static_cast<uint32_t*>(hugeAlloc(slots * sizeof(uint32_t))));
  std::memset(slots_.get(), 0, slots * sizeof(uint32_t));
  slotCount_ = slots;
  bytes_ = slots * sizeof(uint32_t);
}

GedXrefMap::~GedXrefMap() = default;

// The memory comes from aligned_alloc, so it must go back through free, not delete[].
void GedXrefMap::HugeFree::operator()(void* p) const { std::free(p); }

std::string_view GedXrefMap::key(uint32_t ordinal) const {
  const Record& r = record(ordinal);
  if (r.length != kLongKey) return {r.key, r.length};
  const auto* p = reinterpret_cast<const uint8_t*>(r.key);
  uint32_t at = getLe32(p);
  return {arena_[at / kArenaChunk].get() + at % kArenaChunk, getLe16(p + 4)};
}

bool GedXrefMap::holds(const Record& r, const void* key, size_t length) const {
  if (r.length != kLongKey) return r.length == length && std::memcmp(r.key, key, length) == 0;
  const auto* p = reinterpret_cast<const uint8_t*>(r.key);
  uint32_t at = getLe32(p);
  return getLe16(p + 4) == length &&
         std::memcmp(arena_[at / kArenaChunk].get() + at % kArenaChunk, key, length) == 0;
}

// The probe ends because the load limit in insertHashed leaves free slots. An erased key is still
// matched here, so callers must check its place.
size_t GedXrefMap::slotOf(const void* key, size_t length, uint64_t hash) const {
  size_t mask = slotCount_ - 1;
  uint32_t tag = slotTag(hash);
  for (size_t i = home(hash, slotCount_);; i = (i + 1) & mask) {
    uint32_t s = slots_[i];
    if (s == 0) return i;
    if ((s & kTagMask) == tag && holds(record((s & kOrdinalMask) - 1), key, length)) return i;
  }
}

void GedXrefMap::prefetchRecordHashed(uint64_t hash) const {
  size_t mask = slotCount_ - 1;
  uint32_t tag = slotTag(hash);
  for (size_t i = home(hash, slotCount_);; i = (i + 1) & mask) {
    uint32_t s = slots_[i];
    if (s == 0) return;
    if ((s & kTagMask) == tag) {
      // The first matching tag may belong to another key; that costs only a wasted load.
      __builtin_prefetch(&record((s & kOrdinalMask) - 1));
      return;
    }
  }
}

uint32_t GedXrefMap::find(const void* key, size_t length) const {
  return findHashed(key, length, xrefHash(key, length));
}

uint32_t GedXrefMap::findHashed(const void* key, size_t length, uint64_t hash) const {
  size_t i = slotOf(key, length, hash);
  uint32_t s = slots_[i] & kOrdinalMask;
  if (s == 0 || place(s - 1) == GED_XREF_ERASED) return GED_XREF_NONE;
  return s - 1;
}

bool GedXrefMap::growSlots() {
  size_t size = slotCount_ * 2;
  // Old and new slots exist together during the move, so the old ones, already in bytes_, count
  // too.
  if (bytes_ + size * sizeof(uint32_t) > budget_) return false;
  std::unique_ptr<uint32_t[], HugeFree> slots(static_cast<uint32_t*>(hugeAlloc(size * sizeof(uint32_t))));
  std::memset(slots.get(), 0, size * sizeof(uint32_t));
  size_t mask = size - 1;
  // By ordinal: the records are read in order, one after another; the slot of the key a few
  // ordinals on is asked for ahead, so that the writes seldom wait for memory.
  constexpr uint32_t kAhead = 16;
  uint64_t ahead[kAhead];
  auto look = [&](uint32_t ordinal) {
    std::string_view k = key(ordinal);
    uint64_t hash = xrefHash(k.data(), k.size());
    __builtin_prefetch(&slots[home(hash, size)], 1);
    ahead[ordinal % kAhead] = hash;
  };
  for (uint32_t ordinal = 0; ordinal < count_ && ordinal < kAhead; ++ordinal) look(ordinal);
  for (uint32_t ordinal = 0; ordinal < count_; ++ordinal) {
    // Read before look overwrites it: ordinal 21 shares entry 5 with ordinal 5.
    uint64_t hash = ahead[ordinal % kAhead];
    if (ordinal + kAhead < count_) look(ordinal + kAhead);
    size_t i = home(hash, size);
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = (ordinal + 1) | slotTag(hash);
  }
  bytes_ += (size - slotCount_) * sizeof(uint32_t);
  slots_ = std::move(slots);
  slotCount_ = size;
  return true;
}

bool GedXrefMap::addChunks(size_t keyBytes) {
  size_t more = 0;
  bool recordChunk = (count_ & kMask) == 0;
  // arenaUsed_ starts at a full chunk, so the first long key opens one. A key never spans two
  // chunks.
  bool arenaChunk = keyBytes > 0 && arenaUsed_ + keyBytes > kArenaChunk;
  if (recordChunk) more += (size_t(1) << kShift) * sizeof(Record);
  if (arenaChunk) more += kArenaChunk;
  if (bytes_ + more > budget_) return false;
  // Arena positions are stored in 4 bytes, which caps the arena at 4095 chunks.
  if (arenaChunk && uint64_t(arena_.size() + 1) * kArenaChunk > UINT32_MAX) return false;
  if (recordChunk) records_.emplace_back(static_cast<Record*>(hugeAlloc((size_t(1) << kShift) * sizeof(Record))));
  if (arenaChunk) {
    arena_.emplace_back(new char[kArenaChunk]);
    arenaUsed_ = 0;
  }
  bytes_ += more;
  return true;
}

int GedXrefMap::insertHashed(const void* key, size_t length, uint64_t place, uint64_t hash) {
  if (length > GED_XREF_MAP_KEY) return 0;
  size_t i = slotOf(key, length, hash);
  if (uint32_t s = slots_[i] & kOrdinalMask) {
    uint64_t& stored = record(s - 1).place;
    // An erased key that returns counts as new but keeps its old ordinal, so ordinals need not
    // follow insertion order then.
    int result = stored == GED_XREF_ERASED ? 1 : 2;
    if (result == 1) --erased_;
    if (result == 2 && stored != place) superseded_.emplace_back(s - 1, stored);
    stored = place;
    return result;
  }
  // Ordinal + 1 must fit the slot's low 24 bits.
  if (count_ + 1 >= kOrdinalMask) return 0;
  // With 1024 slots the 769th key makes them grow. Erased keys count, as they keep their slots.
  if ((count_ + 1) * kLoadDenominator > slotCount_ * kLoadNumerator) {
    if (!growSlots()) return 0;
    // The index found before belongs to the old slots.
    i = slotOf(key, length, hash);
  }
  size_t keyBytes = length > kInlineKey ? length : 0;
  if (!addChunks(keyBytes)) return 0;
  uint32_t ordinal = count_++;
  Record& r = record(ordinal);
  r.place = place;
  if (keyBytes == 0) {
    r.length = static_cast<uint8_t>(length);
    std::memcpy(r.key, key, length);
  } else {
    // With 100 bytes used in the third chunk, the position is 2 * 1048576 + 100 = 2097252.
    size_t at = (arena_.size() - 1) * kArenaChunk + arenaUsed_;
    std::memcpy(arena_.back().get() + arenaUsed_, key, length);
    arenaUsed_ += keyBytes;
    r.length = kLongKey;
    putLe32(reinterpret_cast<uint8_t*>(r.key), static_cast<uint32_t>(at));
    putLe16(reinterpret_cast<uint8_t*>(r.key) + 4, static_cast<uint16_t>(length));
  }
  slots_[i] = (ordinal + 1) | slotTag(hash);
  return 1;
}

bool GedXrefMap::erase(const void* key, size_t length) {
  uint32_t ordinal = find(key, length);
  if (ordinal == GED_XREF_NONE) return false;
  // The slot stays taken: freeing it would cut the probe path to keys placed beyond it.
  record(ordinal).place = GED_XREF_ERASED;
  ++erased_;
  return true;
}

}  // namespace stirpex::index
