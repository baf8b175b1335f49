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
// object). Where no file can be made (409) or a file cannot be written (408),
// reported once, both keep their bytes in memory from then on, with the same
// answers. Both hold records packed one after another, integers little-endian:
//   sorted record (GED_XREF_DISK_FIXED + key length bytes):
//     0   1  key length (1 to GED_XREF_DISK_KEY)
//     1   8  hash of the key (xrefHash)
//     9   8  place of the record (index_entry.h)
//     17  n  key bytes
//   spill record (GED_XREF_SPILL_FIXED + key length bytes): the same without its hash,
//   which the seal works out again from the key (fewer bytes written and read back):
//     0   1  key length
//     1   8  place of the record
//     9   n  key bytes
// The spill file holds spill records in the order they were added, in chunks of about
// GED_XREF_DISK_CHUNK bytes; the sorted file sorted records by hash, then key, in pages:
//   page (GED_XREF_DISK_PAGE bytes): as many whole records as fit, then zeros (a key
//     length of 0 ends the page's records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "index/xref_map.h"

namespace stirpex::core {
class Reporter;
}

namespace stirpex::index {

class GedXrefMap;

// One file of the xrefs on disk: a temporary file, or its bytes in memory where no file can
// be made or written.
class GedXrefStore {
 public:
  GedXrefStore();
  ~GedXrefStore();
  GedXrefStore(const GedXrefStore&) = delete;
  GedXrefStore& operator=(const GedXrefStore&) = delete;

  // Makes the file, or keeps the bytes in memory when inMemory is set or no file can be made
  // (409 reported); false in the last case. The file's warnings go to reporter (null: standard
  // error) until endBuild.
  bool open(bool inMemory, core::Reporter* reporter);
  // The build that opened the file is over: later warnings (415 when the object goes) go to
  // standard error.
  void endBuild() { reporter_ = nullptr; }
  // Writes n bytes at at; false when the file could not take them (408 reported): its bytes
  // are then in memory, these included. A file that cannot be read back ends the program.
  bool write(const uint8_t* bytes, size_t n, uint64_t at);
  // The same on a helper thread while the caller goes on, writes given in the order of their
  // places; the bytes are the store's now. A write that failed is written again, and told, by
  // the next writeLater (false then, as write) or by drain. Read the bytes only after drain.
  bool writeLater(std::unique_ptr<uint8_t[]> bytes, size_t n, uint64_t at);
  // Waits for the writes given to writeLater, tick() now and then meanwhile (a stop may throw
  // from it); false when one failed (as write).
  bool drain(const std::function<void()>& tick = {});
  // Reads n bytes at at; a step that fails ends the program (402). Only reads this object.
  void read(uint8_t* bytes, size_t n, uint64_t at) const;
  // The same, false when a step fails (errno tells why).
  bool readQuietly(uint8_t* bytes, size_t n, uint64_t at) const;
  // Removes the file (415 when it cannot be), or frees the memory.
  void close();
  // Ends the program after a read of the file failed for reason err (402, said by the boundary
  // before the error).
  [[noreturn]] void failRead(int err) const;

 private:
  struct Later;
  // Writes again, as write does, those of the later writes that the helper left after one
  // failed, and waits for the rest; false when one failed.
  bool takeOverLater(const std::function<void()>& tick = {});
  void removeFile();
  // Says numbered warning code with reason.
  void warn(int16_t code, const std::string& reason) const;
  core::Reporter* reporter_ = nullptr;           // where the build's warnings go; null: standard error
  int fd_ = -1;
  std::string path_;
  bool inMemory_ = false;
  std::vector<uint8_t> bytes_;  // the bytes, in memory
  uint64_t length_ = 0;         // bytes written
  std::unique_ptr<Later> later_;  // the helper of writeLater, once started
};

constexpr size_t GED_XREF_DISK_KEY = 19;
constexpr size_t GED_XREF_DISK_FIXED = 17;
constexpr size_t GED_XREF_SPILL_FIXED = 9;
constexpr size_t GED_XREF_DISK_PAGE = 4096;
constexpr size_t GED_XREF_DISK_PARTS = 256;
// Bytes a partition gathers in memory before it writes them as a chunk of the spill file.
constexpr size_t GED_XREF_DISK_CHUNK = 16384;

// Told of a key entered again: the key, the place it had and the place that stays.
using XrefDuplicate = std::function<void(std::string_view key, uint64_t earlier, uint64_t later)>;

class GedXrefDisk {
 public:
  // The warnings of its files (409, 408) go to reporter while the index is built (null:
  // standard error).
  explicit GedXrefDisk(core::Reporter* reporter = nullptr) : reporter_(reporter) {}
  ~GedXrefDisk();
  GedXrefDisk(const GedXrefDisk&) = delete;
  GedXrefDisk& operator=(const GedXrefDisk&) = delete;

  // True when keys of this length can be kept here.
  static bool fits(size_t length) { return length > 0 && length <= GED_XREF_DISK_KEY; }
  // Adds key at place while the index is built (a key added again replaces the earlier one
  // when sealed). A read that fails ends the program.
  void add(const void* key, size_t length, uint64_t place) { addHashed(key, length, place, xrefHash(key, length)); }
  // The same for a key whose xrefHash is hash.
  void addHashed(const void* key, size_t length, uint64_t place, uint64_t hash);
  // True while nothing was added.
  bool empty() const { return parts_.empty(); }
  // Ends the build: the keys sorted into pages; duplicate once for every key added more
  // than once, and for every key that map holds (map then takes its last place). Entries
  // added, less the duplicates: size(). tick() between the steps, on this thread (a stop
  // may throw from it).
  void seal(GedXrefMap* map, const XrefDuplicate& duplicate, const std::function<void()>& tick = {});
  bool sealed() const { return sealed_; }
  // Entries added (before seal) or kept (after).
  uint64_t size() const { return count_; }

  // The place of key, or UINT64_MAX (after seal). Only reads this object.
  uint64_t find(const void* key, size_t length) const;
  // True when the files' bytes are in memory (no file could be made or written).
  bool inMemory() const { return inMemory_; }

 private:
  struct Chunk {
    uint64_t at;     // offset in the spill file
    uint32_t bytes;  // its length
  };
  struct Partition {
    std::vector<Chunk> chunks;           // its chunks in the spill file
    std::unique_ptr<uint8_t[]> pending;  // records not yet written (room for a chunk and one more)
    uint32_t held = 0;                   // their bytes
  };
  struct SortedPartition;
  // Reads the partition back and sorts it into out; false when a read fails (errno tells why).
  // Only reads this object: a helper thread may do it.
  bool readPartition(const Partition& part, SortedPartition& out) const;
  // Opens store (in memory once either file has failed).
  void open(GedXrefStore& store);
  // The build is over: the reporter it was handed is no longer said to.
  void endBuild();

  core::Reporter* reporter_;           // the build's, until sealed
  std::vector<Partition> parts_;
  GedXrefStore spill_;
  uint64_t spillLength_ = 0;
  GedXrefStore sorted_;
  bool inMemory_ = false;
  uint64_t count_ = 0;
  bool sealed_ = false;
  std::vector<uint64_t> firstHash_;  // by page
};

}  // namespace stirpex::index
