// The index builder: one pass over a GEDCOM file and its continuation volumes
// that enters every line whose first field after the level is an xref, with
// the offset of the line's level digit and its volume (index_entry.h), up to
// the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "index/volumes.h"
#include "index/xref_index.h"

namespace stirpex::core {
class Reporter;
}

namespace stirpex::index {

// Bytes the build reads at a time.
constexpr size_t GED_INDEX_READ_CHUNK = 256 * 1024;

// Builds the index of the GEDCOM file of volumes (405, 406 on the way), opening each volume
// it reads there; its first xrefs go to an xref map of mapBudget bytes (none for 0). reporter,
// when given, shows the build's status box and how far it is.
std::unique_ptr<XrefIndex> buildIndex(VolumeFiles& volumes, size_t mapBudget,
                                      core::Reporter* reporter = nullptr);
// The budget of the xref map: GED_XREF_MEMORY_BUDGET, or, as a seam for tests and benchmarks
// (not for users), the bytes in STIRPEX_INDEX_MEMORY (0: no map, every xref on disk). Read
// where a program starts, and passed down.
size_t xrefBudgetFromEnvironment();

}  // namespace stirpex::index
