// The records the Record View shows, fetched through the open file's index
// (currentIndex) into the caller's arena, each read whole whatever its size
// (GRAMMAR_DATA_BUFFER is only the buffer it starts with).
#pragma once

#include "core/arena.h"

struct GedNode;

// The record of the level-0 line's xref label (from its first "@"), or null.
GedNode* grammar_fetch_labelled(stirpex::core::Arena& arena, const char* line);
// The record the line's value points to. Null for a value that is text or the null pointer
// @VOID@ (nothing raised), and after error 413 on the line for a pointer to no record.
GedNode* grammar_fetch_pointer(stirpex::core::Arena& arena, GedNode* line);
