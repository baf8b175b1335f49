// GedXrefDisk: the xrefs of a GEDCOM file that its xref map has no room for,
// on disk, built in two sequential passes so that an index of any size is
// built in linear time and a lookup reads one page.
//
// While the index is built, each key is appended to one of GED_XREF_DISK_PARTS
// partitions (by the top bits of its hash), in chunks of a spill file. When the
// build ends, each partition in turn is read, sorted by hash and key, rid of
// its duplicated keys (the last place stays; a key that the xref map holds
// goes there), and written as pages of the sorted file; a directory in memory
// holds the first hash of every page.
//
// Both files are temporary files of our own ("GDH......", removed with the
// object). Their records and pages, little-endian but for the hash:
//   record (GED_XREF_DISK_RECORD bytes):
//     0   8  hash of the key (ged_xref_hash), big-endian (records sort by their bytes)
//     8   8  place of the record (index_entry.h)
//     16  4  sequence number of the entry (the later of two equal keys wins)
//     20  1  key length (at most GED_XREF_DISK_KEY)
//     21  19 key bytes, zero-padded
//   page (GED_XREF_DISK_PAGE bytes): GED_XREF_DISK_PER_PAGE records, the rest zero;
//     a page's unused records have key length 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "index/xref_map.h"

class GedXrefMap;

constexpr size_t GED_XREF_DISK_RECORD = 40;
constexpr size_t GED_XREF_DISK_KEY = 19;
constexpr size_t GED_XREF_DISK_PAGE = 4096;
constexpr size_t GED_XREF_DISK_PER_PAGE = GED_XREF_DISK_PAGE / GED_XREF_DISK_RECORD;
constexpr size_t GED_XREF_DISK_PARTS = 256;
// Records a partition gathers in memory before it writes them as a chunk of the spill file.
constexpr size_t GED_XREF_DISK_CHUNK = 400;

class GedXrefDisk {
 public:
  GedXrefDisk() = default;
  ~GedXrefDisk();
  GedXrefDisk(const GedXrefDisk&) = delete;
  GedXrefDisk& operator=(const GedXrefDisk&) = delete;

  // True when keys of this length can be kept here.
  static bool fits(size_t length) { return length > 0 && length <= GED_XREF_DISK_KEY; }
  // Adds key at place while the index is built (a key added again replaces the earlier one
  // when sealed); false, with 409 reported, when the first key finds that no file can be
  // made. A file step that fails later ends the program.
  bool add(const void* key, size_t length, uint64_t place) { return addHashed(key, length, place, ged_xref_hash(key, length)); }
  // The same for a key whose ged_xref_hash is hash.
  bool addHashed(const void* key, size_t length, uint64_t place, uint64_t hash);
  // True while nothing was added.
  bool empty() const { return parts_.empty(); }
  // Ends the build: the keys sorted into pages; duplicate() once for every key added more
  // than once, and for every key that map holds (map then takes its last place). Entries
  // added, less the duplicates: size().
  void seal(GedXrefMap* map, const std::function<void()>& duplicate);
  bool sealed() const { return sealed_; }
  // Entries added (before seal) or kept (after).
  uint64_t size() const { return count_ - erasedCount_; }

  // The place of key, or UINT64_MAX (after seal).
  uint64_t find(const void* key, size_t length);
  // Removes key; false when it was not there.
  bool erase(const void* key, size_t length);
  // The entry at position at of the sorted file, for iteration (at from 0 up, erased ones
  // skipped): true with its key and place, false past the last.
  bool entry(uint64_t* at, std::string* key, uint64_t* place);

 private:
  struct Partition {
    std::vector<uint64_t> chunks;  // offsets of its chunks in the spill file
    std::vector<uint8_t> pending;  // records not yet written
  };
  // Makes a temporary file; its handle.
  int makeFile(std::string* path);
  // The page at index into page_ (cached); false when it cannot be read.
  void readPage(uint64_t index);
  void removeFiles();

  std::vector<Partition> parts_;
  int spill_ = -1;
  std::string spillPath_;
  uint64_t spillLength_ = 0;
  int sorted_ = -1;
  std::string sortedPath_;
  uint64_t count_ = 0;
  uint32_t sequence_ = 0;
  bool sealed_ = false;
  std::vector<uint64_t> firstHash_;  // by page
  std::vector<uint8_t> page_ = std::vector<uint8_t>(GED_XREF_DISK_PAGE);
  uint64_t pageIndex_ = UINT64_MAX;  // the page in page_
  std::unordered_set<std::string> erased_;
  uint64_t erasedCount_ = 0;
};
