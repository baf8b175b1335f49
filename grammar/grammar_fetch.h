// The records a rendering shows, read from its document into the caller's
// arena, each read whole whatever its size (GRAMMAR_DATA_BUFFER is only the
// buffer it starts with).
#pragma once

#include "core/arena.h"

namespace stirpex::index {
class GedFile;
}
namespace stirpex::core {
class Reporter;
struct GedNode;
}

namespace stirpex::grammar {

// The record of the level-0 line's xref label (from its first "@"), or null (also without a
// document).
core::GedNode* fetchLabelled(const index::GedFile* document, core::Arena& arena, const char* line,
                       core::Reporter& reporter);
// The record the line's value points to; null for a value that is text, the null pointer
// @VOID@, or a pointer to no record.
core::GedNode* fetchPointer(const index::GedFile* document, core::Arena& arena, core::GedNode* line,
                      core::Reporter& reporter);

}  // namespace stirpex::grammar
