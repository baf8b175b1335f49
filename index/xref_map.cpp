#include "index/xref_map.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/fnv_hash.h"

namespace {

constexpr size_t kLengthBytes = 2;
// Slots kept free: the map grows its slots when more than this share is taken.
constexpr size_t kLoadNumerator = 3, kLoadDenominator = 4;
constexpr size_t kFirstSlots = 1024;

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
  slots_.assign(slots, 0);
  bytes_ = slots * sizeof(uint32_t);
}

GedXrefMap::~GedXrefMap() = default;

std::string_view GedXrefMap::key(uint32_t ordinal) const {
  uint32_t at = keyAt_[ordinal >> kShift][ordinal & kMask];
  const char* p = arena_[at / kArenaChunk].get() + at % kArenaChunk;
  uint16_t length = ged_get16(reinterpret_cast<const uint8_t*>(p));
  return {p + kLengthBytes, length};
}

size_t GedXrefMap::slotOf(const void* key, size_t length, uint64_t hash) const {
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t s = slots_[i];
    if (s == 0) return i;
    std::string_view k = this->key(s - 1);
    if (k.size() == length && std::memcmp(k.data(), key, length) == 0) return i;
  }
}

uint32_t GedXrefMap::find(const void* key, size_t length) const {
  size_t i = slotOf(key, length, ged_fnv1a(key, length));
  uint32_t s = slots_[i];
  if (s == 0 || place(s - 1) == GED_XREF_ERASED) return GED_XREF_NONE;
  return s - 1;
}

bool GedXrefMap::growSlots() {
  size_t size = slots_.size() * 2;
  if (bytes_ + size * sizeof(uint32_t) > budget_) return false;
  std::vector<uint32_t> slots(size, 0);
  size_t mask = size - 1;
  for (uint32_t s : slots_) {
    if (s == 0) continue;
    std::string_view k = key(s - 1);
    size_t i = ged_fnv1a(k.data(), k.size()) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = s;
  }
  bytes_ += (size - slots_.size()) * sizeof(uint32_t);
  slots_.swap(slots);
  return true;
}

bool GedXrefMap::addChunks(size_t keyBytes) {
  size_t more = 0;
  bool entryChunk = (count_ & kMask) == 0;
  bool arenaChunk = arenaUsed_ + keyBytes > kArenaChunk;
  if (entryChunk) more += (size_t(1) << kShift) * (sizeof(uint64_t) + sizeof(uint32_t));
  if (arenaChunk) more += kArenaChunk;
  if (bytes_ + more > budget_) return false;
  if (arenaChunk && uint64_t(arena_.size() + 1) * kArenaChunk > UINT32_MAX) return false;
  if (entryChunk) {
    places_.emplace_back(new uint64_t[size_t(1) << kShift]);
    keyAt_.emplace_back(new uint32_t[size_t(1) << kShift]);
  }
  if (arenaChunk) {
    arena_.emplace_back(new char[kArenaChunk]);
    arenaUsed_ = 0;
  }
  bytes_ += more;
  return true;
}

int GedXrefMap::insert(const void* key, size_t length, uint64_t place) {
  if (length > 0xFFFF) return 0;
  uint64_t hash = ged_fnv1a(key, length);
  size_t i = slotOf(key, length, hash);
  if (uint32_t s = slots_[i]) {
    uint64_t& stored = places_[(s - 1) >> kShift][(s - 1) & kMask];
    int result = stored == GED_XREF_ERASED ? 1 : 2;
    if (result == 1) --erased_;
    if (result == 2 && stored != place) superseded_.emplace_back(s - 1, stored);
    stored = place;
    return result;
  }
  if (count_ == GED_XREF_NONE - 1) return 0;
  if ((count_ + 1) * kLoadDenominator > slots_.size() * kLoadNumerator) {
    if (!growSlots()) return 0;
    i = slotOf(key, length, hash);
  }
  size_t keyBytes = kLengthBytes + length;
  if (!addChunks(keyBytes)) return 0;
  uint32_t ordinal = count_++;
  size_t at = (arena_.size() - 1) * kArenaChunk + arenaUsed_;
  char* p = arena_.back().get() + arenaUsed_;
  ged_put16(reinterpret_cast<uint8_t*>(p), static_cast<uint16_t>(length));
  std::memcpy(p + kLengthBytes, key, length);
  arenaUsed_ += keyBytes;
  places_[ordinal >> kShift][ordinal & kMask] = place;
  keyAt_[ordinal >> kShift][ordinal & kMask] = static_cast<uint32_t>(at);
  slots_[i] = ordinal + 1;
  return 1;
}

bool GedXrefMap::erase(const void* key, size_t length) {
  uint32_t ordinal = find(key, length);
  if (ordinal == GED_XREF_NONE) return false;
  places_[ordinal >> kShift][ordinal & kMask] = GED_XREF_ERASED;
  ++erased_;
  return true;
}
