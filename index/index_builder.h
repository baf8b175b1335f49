// The index builder: one pass over a GEDCOM file and its continuation volumes
// that enters every line whose first field after the level is an xref, with
// the offset of the line's level digit and its volume (index_entry.h), up to
// the trailer.
#pragma once

namespace stirpex::core {
class Reporter;
}

#include <cstddef>
#include <cstdint>

struct GedHashTable;

// Bytes the build reads at a time.
constexpr size_t GED_INDEX_READ_CHUNK = 256 * 1024;

// Builds the index of the GEDCOM file at path (405, 406 on the way) and copies it into
// destination, which it returns. Its stream stays open just after the trailer.
// The first xrefs go to an xref map of the budget gedhash_set_xref_budget gave (none when it
// is 0), the rest to the table under its budget.
// reporter, when given, shows the build's status box and how far it is.
GedHashTable* gedhash_build_index(GedHashTable* destination, const char* path,
                                  uint32_t bucket_request, int32_t budget,
                                  stirpex::core::Reporter* reporter = nullptr);
// Sets the bytes of the xref map of the indexes built from now on (GED_XREF_MEMORY_BUDGET at
// first).
void gedhash_set_xref_budget(size_t bytes);
