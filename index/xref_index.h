// The cross-reference index of a GEDCOM file: every xref of any length with
// the place of its record (index_entry.h). Its first xrefs are in an xref map
// in memory (xref_map.h), up to a budget; the rest are on disk in sorted pages
// (xref_disk.h), but for keys too long for a page record, which stay in memory.
// Built once, then only read: a lookup changes nothing, so one index may be
// asked from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/index_entry.h"
#include "index/xref_disk.h"
#include "index/xref_map.h"

namespace stirpex::index {

// What a lookup answers: the place of the record (GED_NO_PLACE when the key is missing) and
// the key's ordinal in the xref map (GED_XREF_NONE when it is not there).
struct XrefHit {
  uint64_t place = GED_NO_PLACE;
  uint32_t ordinal = GED_XREF_NONE;
  bool found() const { return place != GED_NO_PLACE; }
};

class XrefIndex {
 public:
  // An empty index whose map may take mapBudget bytes (0: no map, every key on disk);
  // expected: about how many keys will come. The warnings of the build (its files on disk) go
  // to reporter (null: standard error) until sealed.
  XrefIndex(size_t mapBudget, size_t expected, core::Reporter* reporter = nullptr);
  ~XrefIndex();
  XrefIndex(const XrefIndex&) = delete;
  XrefIndex& operator=(const XrefIndex&) = delete;

  // Brings the memory where add would look for the key into the cache, without waiting for
  // it; the key's xrefHash.
  uint64_t prefetch(const void* key, size_t length) const;
  // Enters key (of xrefHash hash) at place while the index is built: false when the key
  // was entered before (the later place stays; the place it had into *earlier, when given).
  // A key entered twice on disk is found by seal.
  bool add(const void* key, size_t length, uint64_t place, uint64_t hash, uint64_t* earlier = nullptr);
  // Ends the build: duplicate once for every key entered more than once that add did not
  // see so; tick() now and then (a stop may throw from it).
  void seal(const XrefDuplicate& duplicate, const std::function<void()>& tick = {});
  // The places of level-0 lines whose xref a later line defined again, in order: no record
  // of the index stands there (known once sealed).
  const std::vector<uint64_t>& superseded() const { return superseded_; }

  // The record of key (the xref without its "@" signs).
  XrefHit find(std::string_view key) const;
  // Keys in the index.
  uint64_t size() const;
  // The xref map, or null without one.
  const GedXrefMap* map() const { return map_.get(); }
  // True when every key is in the map (and there is one).
  bool allMapped() const { return map_ && size() == map_->size(); }

 private:
  std::unique_ptr<GedXrefMap> map_;
  bool mapFull_ = false;  // the map takes no new keys
  std::unique_ptr<GedXrefDisk> disk_;
  core::Reporter* reporter_;           // the build's, for the disk
  std::unordered_map<std::string, uint64_t> longKeys_;  // past the map, too long for the disk
  std::vector<uint64_t> superseded_;  // see superseded(): those that add saw, then all of them
};

}  // namespace stirpex::index
