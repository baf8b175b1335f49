/*
 * Turns an xref into a parsed record through the index's offset and stream, giving null at
 * whichever step fails; the stream's position is moved.
 */
#include "view/grammar_fetch.h"

#include <cstdio>

#include "core/reader.h"
#include "index/hash_table.h"
#include "view/grammar.h"

GedNode* grammar_fetch(GedHashTable* index, const char* xref) {
  if (index == nullptr || xref == nullptr) return nullptr;
  uint32_t offset = gedhash_lookup_offset(index, xref);
  if (offset == GEDHASH_NO_OFFSET || index->ged_stream == nullptr) return nullptr;
  if (std::fseek(index->ged_stream, static_cast<long>(offset), SEEK_SET) != 0) return nullptr;
  // A read that leaves this status unchanged counts as no record.
  int16_t status = GED_READ_NONE;
  GedNode* record = ged_read_record(index->ged_stream, &status, GRAMMAR_DATA_BUFFER);
  return status == GED_READ_NONE ? nullptr : record;
}
