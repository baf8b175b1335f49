// The open GEDCOM file with its cross-reference index, built in one pass over
// the file and its continuation volumes, and the fetch of a record by xref.
#pragma once

#include <cstdint>

#include "index/hash_table.h"

struct GedNode;

// Budget of a GEDCOM file's cross-reference index in memory, in bytes.
constexpr int32_t GED_INDEX_BUDGET = 20000;
// Bytes of an index entry's data: offset (unsigned 32-bit LE), then volume (signed 16-bit LE).
constexpr uint16_t GED_INDEX_DATA_SIZE = 6;

// Builds the index of the GEDCOM file at path (405, 406 on the way) and copies it into
// destination, which it returns. Its stream stays open just after the trailer.
GedHashTable* gedhash_build_index(GedHashTable* destination, const char* path,
                                  uint32_t bucket_request, int32_t budget);

// The record of xref through the table's own stream: lookup, seek, ged_read_record into a
// buffer of buffer_size bytes from the current pool. Root, or null when there is no record.
GedNode* gedhash_fetch_record(GedHashTable* table, const char* xref, int32_t buffer_size);

class GedFile final {
 public:
  // Builds the index of path with the given bucket request and GED_INDEX_BUDGET.
  GedFile(const char* path, uint32_t bucket_request);
  // Destroys the index (removing any index file) and closes the GEDCOM stream.
  ~GedFile();
  GedFile(const GedFile&) = delete;
  GedFile& operator=(const GedFile&) = delete;

  // 0 for a null or empty xref; otherwise the record's offset or GEDHASH_NO_OFFSET.
  uint32_t lookup(const char* xref);
  // The record of xref (see gedhash_fetch_record).
  GedNode* fetch(const char* xref, int32_t buffer_size);
  // The index.
  GedHashTable* table() { return &table_; }

 private:
  GedHashTable table_;
};

// The GEDCOM file opened last and its index; null while none is open. Set by the application.
extern GedFile* currentGedFile;
extern GedHashTable* currentIndex;
