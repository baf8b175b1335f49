#include "index/xref_index.h"

namespace stirpex::index {

XrefIndex::XrefIndex(size_t mapBudget, size_t expected, core::Reporter* reporter) : reporter_(reporter) {
  if (mapBudget > 0) map_ = std::make_unique<GedXrefMap>(mapBudget, expected);
  mapFull_ = !map_;
}

XrefIndex::~XrefIndex() = default;

uint64_t XrefIndex::prefetch(const void* key, size_t length) const {
  uint64_t hash = xrefHash(key, length);
  if (!mapFull_) map_->prefetch(hash);
  return hash;
}

bool XrefIndex::add(const void* key, size_t length, uint64_t place, uint64_t hash) {
  if (length == 0) return true;
  // While the map has room every key goes there; after that the rest go to disk, and a key of
  // the map that comes again there is found when the build ends.
  if (!mapFull_ && length <= GED_XREF_MAP_KEY) {
    int result = map_->insertHashed(key, length, place, hash);
    if (result != 0) return result == 1;
    mapFull_ = true;
  }
  if (GedXrefDisk::fits(length)) {
    if (!disk_) disk_ = std::make_unique<GedXrefDisk>(reporter_);
    disk_->addHashed(key, length, place, hash);
    return true;
  }
  if (map_ && map_->findHashed(key, length, hash) != GED_XREF_NONE)
    return map_->insertHashed(key, length, place, hash) == 1;
  auto [at, added] = longKeys_.insert_or_assign(std::string(static_cast<const char*>(key), length), place);
  return added;
}

void XrefIndex::seal(const std::function<void()>& duplicate, const std::function<void()>& tick) {
  reporter_ = nullptr;
  if (disk_) disk_->seal(map_.get(), duplicate, tick);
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
    return hit;
  }
  if (!longKeys_.empty()) {
    auto it = longKeys_.find(std::string(key));
    if (it != longKeys_.end()) hit.place = it->second;
  }
  return hit;
}

uint64_t XrefIndex::size() const {
  return (map_ ? map_->size() : 0) + (disk_ ? disk_->size() : 0) + longKeys_.size();
}

}  // namespace stirpex::index
