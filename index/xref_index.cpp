/*
 * Maps each xref key to the place of its record, spreading keys over three stores: a map in memory
 * bounded by a budget, the disk index, and an in-memory table for keys too long for the disk. Keys
 * are added first, then seal settles those that repeat on disk, and only then can find see the
 * disk's entries. A repeated key keeps its last place, and the places it loses gather in one list.
 */
#include "index/xref_index.h"

#include <algorithm>

namespace stirpex::index {

XrefIndex::XrefIndex(size_t mapBudget, size_t expected, core::Reporter* reporter) : reporter_(reporter) {
  if (mapBudget > 0) map_ = std::make_unique<GedXrefMap>(mapBudget, expected);
  // With a budget of 0 there is no map, and counting it as full keeps add and prefetch from
  // touching the null pointer.
  mapFull_ = !map_;
}

XrefIndex::~XrefIndex() = default;

uint64_t XrefIndex::prefetch(const void* key, size_t length) const {
  uint64_t hash = xrefHash(key, length);
  if (!mapFull_) map_->prefetch(hash);
  return hash;
}

// False means that an earlier place was replaced at once; a repeat that goes to disk still returns
// true and is told by seal's duplicate.
bool XrefIndex::add(const void* key, size_t length, uint64_t place, uint64_t hash, uint64_t* earlier) {
  if (length == 0) return true;
  // The place a key had is kept by the map (its superseded list) or here.
  auto replaced = [&](uint64_t had) {
    superseded_.push_back(had);
    if (earlier) *earlier = had;
    return false;
  };
  auto mapReplaced = [&]() { return replaced(map_->superseded().back().second); };
  // While the map has room every key goes there; after that the rest go to disk, and a key of
  // the map that comes again there is found when the build ends.
  if (!mapFull_ && length <= GED_XREF_MAP_KEY) {
    int result = map_->insertHashed(key, length, place, hash);
    if (result == 2) return mapReplaced();
    if (result != 0) return true;
    mapFull_ = true;
  }
  if (GedXrefDisk::fits(length)) {
    if (!disk_) disk_ = std::make_unique<GedXrefDisk>(reporter_);
    disk_->addHashed(key, length, place, hash);
    return true;
  }
  // The seal never sees keys too long for the disk, so a copy already in the map must be updated
  // now. Once the map is full, a 19-byte key goes to disk, a 20-byte one comes here.
  if (map_ && map_->findHashed(key, length, hash) != GED_XREF_NONE) {
    int result = map_->insertHashed(key, length, place, hash);
    return result == 2 ? mapReplaced() : result == 1;
  }
  std::string text(static_cast<const char*>(key), length);
  auto it = longKeys_.find(text);
  if (it == longKeys_.end()) return longKeys_.emplace(std::move(text), place), true;
  uint64_t had = it->second;
  it->second = place;
  return replaced(had);
}

void XrefIndex::seal(const XrefDuplicate& duplicate, const std::function<void()>& tick) {
  reporter_ = nullptr;
  if (disk_)
    disk_->seal(map_.get(), [&](std::string_view key, uint64_t earlier, uint64_t later) {
      superseded_.push_back(earlier);
      duplicate(key, earlier, later);
    }, tick);
  // The disk reports its duplicates in hash order, not by place.
  std::sort(superseded_.begin(), superseded_.end());
}

XrefHit XrefIndex::find(std::string_view key) const {
  XrefHit hit;
  if (key.empty()) return hit;
  if (map_) {
    hit.ordinal = map_->find(key.data(), key.size());
    if (hit.ordinal != GED_XREF_NONE) {
      hit.place = map_->place(hit.ordinal);
      return hit;
    }
  }
  if (GedXrefDisk::fits(key.size())) {
    uint64_t place = disk_ ? disk_->find(key.data(), key.size()) : UINT64_MAX;
    if (place != UINT64_MAX) hit.place = place;
    // A key short enough for the disk is never put in longKeys_, so the search ends here.
    return hit;
  }
  if (!longKeys_.empty()) {
    auto it = longKeys_.find(std::string(key));
    if (it != longKeys_.end()) hit.place = it->second;
  }
  return hit;
}

uint64_t XrefIndex::size() const {
  // Before the seal, a key repeated on disk counts once per add.
  return (map_ ? map_->size() : 0) + (disk_ ? disk_->size() : 0) + longKeys_.size();
}

}  // namespace stirpex::index
