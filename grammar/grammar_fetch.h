// The records a rendering shows, read from its document into the caller's
// arena, each read whole whatever its size (GRAMMAR_DATA_BUFFER is only the
// buffer it starts with).
#pragma once

#include "core/arena.h"

class GedFile;
namespace stirpex::core {
class Reporter;
}
struct GedNode;

namespace stirpex::grammar {

// The record of the level-0 line's xref label (from its first "@"), or null (also without a
// document).
GedNode* fetchLabelled(const GedFile* document, stirpex::core::Arena& arena, const char* line,
                       stirpex::core::Reporter& reporter);
// The record the line's value points to; null for a value that is text, the null pointer
// @VOID@, or a pointer to no record.
GedNode* fetchPointer(const GedFile* document, stirpex::core::Arena& arena, GedNode* line,
                      stirpex::core::Reporter& reporter);

}  // namespace stirpex::grammar
