// The open GEDCOM file with its cross-reference index, built in one pass over
// the file and its continuation volumes, and the fetch of a record by xref.
//
// The index layer, one header per source file from the top down:
//   ged_file.h       the open file, its index and the record fetch
//   ged_source.h     the file as opened: a UTF-16 file read through a UTF-8 copy
//   index_builder.h  the one pass that fills the index
//   xref_index.h     the index: an xref of any length to the place of its record
//   index_entry.h    places (volume and offset) as one number
//   xref_map.h       the xrefs in memory, with an ordinal each
//   xref_disk.h      the xrefs past the map's budget, on disk
//   volumes.h        the continuation volumes NAME.G00, NAME.G01..., opened for reading
//   file_ops.h       file operations that report their failures
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/arena.h"
#include "core/charset.h"
#include "index/ged_source.h"
#include "index/index_entry.h"
#include "index/volumes.h"
#include "index/xref_index.h"
#include "index/xref_map.h"

namespace stirpex::core {
struct GedNode;
class Reporter;
}

namespace stirpex::index {

// The document: an open GEDCOM file, its character set and its index. Once made it is only
// read: a lookup or a fetch changes nothing, so any number of readers may share it.
class GedFile final {
 public:
  // Opens path as a GedSource (a UTF-16 file is transcoded) and builds the index of what it
  // reads, its xref map of xrefBudget bytes; when the source cannot be had, the index stays
  // empty and problem() says why.
  // The build is one operation of reporter, which shows its progress (none without one).
  explicit GedFile(const std::string& path, size_t xrefBudget = GED_XREF_MEMORY_BUDGET,
                   core::Reporter* reporter = nullptr);
  // Opens path as above but leaves the index unbuilt, so that the file's lines can be shown
  // at once; buildIndex() builds it, and nothing may look up or fetch before it has.
  struct IndexLater {};
  GedFile(const std::string& path, IndexLater);
  ~GedFile();
  GedFile(const GedFile&) = delete;
  GedFile& operator=(const GedFile&) = delete;

  // The place (index_entry.h) of the record of xref ("@I1@", "I1@" or "I1", of any length),
  // or GED_NO_PLACE.
  uint64_t lookup(std::string_view xref) const;
  // The record of xref read whole from its volume into arena, in a buffer of at least
  // buffer_size bytes (a larger record gets a larger one). Root, or null when there is no
  // such record. The record reader's warnings are said through reporter.
  core::GedNode* fetch(core::Arena& arena, std::string_view xref, int32_t buffer_size,
                 core::Reporter& reporter) const;
  // Builds the index of a file opened with IndexLater, as the first constructor does.
  void buildIndex(size_t xrefBudget, core::Reporter* reporter);
  // False between an IndexLater open and the end of buildIndex().
  bool indexed() const { return index_ != nullptr; }
  // The index.
  const XrefIndex& index() const { return *index_; }
  // Path of volume v of what the engine reads (-1: the file itself).
  std::string volumePath(int16_t volume) const { return volumes_.path(volume); }
  // The character set its texts are shown in (from its header).
  core::GedCharset charset() const { return charset_; }
  // The file as opened, what the engine reads of it, and how its splits are written.
  const GedSource& source() const { return source_; }
  // Why the file could not be opened (naming it), or "".
  const std::string& problem() const { return source_.problem(); }

 private:
  GedSource source_;
  core::GedCharset charset_;
  VolumeFiles volumes_;
  std::unique_ptr<XrefIndex> index_;
};

}  // namespace stirpex::index
