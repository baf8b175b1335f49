// The open GEDCOM file with its cross-reference index, built in one pass over
// the file and its continuation volumes, and the fetch of a record by xref.
//
// The index layer, one header per source file from the top down:
//   ged_file.h       the open file, its index and the record fetch
//   ged_source.h     the file as opened: a UTF-16 file read through a UTF-8 copy
//   index_builder.h  the one pass that fills the index
//   index_entry.h    the data of an index entry (offset and volume), places
//   xref_map.h       the xrefs in memory, with an ordinal each
//   xref_disk.h      the xrefs past the map's budget, on disk
//   volumes.h        the continuation volumes NAME.G00, NAME.G01...
//   hash_table.h     GedHashTable in memory, and the choice of memory or disk side
//   bucket_store.h   the disk side: records in the buckets of the index file
//   bucket_io.h      the index file's bytes, with the in-memory helpers
//   bucket_format.h  the index file's layout
//   file_ops.h       file operations that report their failures
#pragma once

#include <cstdint>

#include "core/arena.h"
#include "core/charset.h"
#include "index/ged_source.h"
#include "index/hash_table.h"
#include "index/index_entry.h"

struct GedNode;
namespace stirpex::core {
class Reporter;
}

// Budget of a GEDCOM file's cross-reference index in memory, in bytes.
constexpr int32_t GED_INDEX_BUDGET = 20000;
// The record of xref ("@I1@", "I1@" or "I1") through the table's own stream: lookup, seek,
// ged_read_record_whole into arena with a buffer of at least buffer_size bytes (a larger
// record gets a larger one). Root, or null when there is no such record.
GedNode* gedhash_fetch_record(GedHashTable* table, stirpex::core::Arena& arena, const char* xref,
                              int32_t buffer_size);

class GedFile final {
 public:
  // Opens path as a GedSource (a UTF-16 file is transcoded) and builds the index of what
  // it reads with the given bucket request and GED_INDEX_BUDGET; when the source cannot be
  // had, the index stays empty and problem() says why.
  // The build is one operation of reporter, which shows its progress (none without one).
  GedFile(const char* path, uint32_t bucket_request, stirpex::core::Reporter* reporter = nullptr);
  // Destroys the index (removing any index file) and closes the GEDCOM stream.
  ~GedFile();
  GedFile(const GedFile&) = delete;
  GedFile& operator=(const GedFile&) = delete;

  // 0 for a null or empty xref; otherwise the record's offset or GEDHASH_NO_OFFSET.
  uint64_t lookup(const char* xref);
  // The record of xref (see gedhash_fetch_record).
  GedNode* fetch(stirpex::core::Arena& arena, const char* xref, int32_t buffer_size);
  // The index.
  GedHashTable* table() { return &table_; }
  // The character set its texts are shown in (from its header).
  GedCharset charset() const { return charset_; }
  // The file as opened, what the engine reads of it, and how its splits are written.
  const GedSource& source() const { return source_; }
  // Why the file could not be opened (naming it), or "".
  const std::string& problem() const { return source_.problem(); }

 private:
  GedSource source_;
  GedHashTable table_;
  GedCharset charset_;
};
