// The records the Record View shows, fetched through the open file's index
// (currentGedFile) into the current pool, each read whole whatever its size
// (GRAMMAR_DATA_BUFFER is only the buffer it starts with).
#pragma once

struct GedNode;

// The record of the level-0 line's xref label (from its first "@"), or null.
GedNode* grammar_fetch_labelled(const char* line);
// The record the line's value points to. Null for a value that is text or the null pointer
// @VOID@ (nothing raised), and after error 413 on the line for a pointer to no record.
GedNode* grammar_fetch_pointer(GedNode* line);
