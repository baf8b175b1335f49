#include "index/ged_file.h"

#include <optional>

#include "core/reporter.h"
#include "core/reader.h"
#include "index/index_builder.h"

GedNode* gedhash_fetch_record(GedHashTable* table, stirpex::core::Arena& arena, const char* xref,
                              int32_t buffer_size) {
  if (!table || !xref || !*xref) return nullptr;
  uint64_t offset = gedhash_lookup_offset(table, xref);
  if (offset == GEDHASH_NO_OFFSET || !table->ged_stream) return nullptr;
  if (fseeko(table->ged_stream, static_cast<off_t>(offset), SEEK_SET) != 0) return nullptr;
  int16_t status = GED_READ_NONE;
  GedNode* record = ged_read_record_whole(arena, table->ged_stream, &status, buffer_size);
  // Nothing but white space from the offset on (a file changed since it was indexed).
  return status == GED_READ_NONE ? nullptr : record;
}

GedFile::GedFile(const char* path, uint32_t bucket_request, stirpex::core::Reporter* reporter)
    : source_(path), charset_(charset_detect_path(source_.readPath().c_str())) {
  if (!source_.ok()) {
    gedhash_create(&table_, bucket_request, GED_INDEX_BUDGET);
    return;
  }
  std::optional<stirpex::core::Reporter::Operation> indexing;  // each warning of the build once
  if (reporter) indexing.emplace(*reporter);
  gedhash_build_index(&table_, source_.readPath().c_str(), bucket_request, GED_INDEX_BUDGET, reporter);
}

GedFile::~GedFile() {
  gedhash_destroy(&table_);
  if (table_.ged_stream) std::fclose(table_.ged_stream);
  table_.ged_stream = nullptr;
}

uint64_t GedFile::lookup(const char* xref) {
  if (!xref || !*xref) return 0;
  return gedhash_lookup_offset(&table_, xref);
}

GedNode* GedFile::fetch(stirpex::core::Arena& arena, const char* xref, int32_t buffer_size) {
  return gedhash_fetch_record(&table_, arena, xref, buffer_size);
}
