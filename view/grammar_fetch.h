// Fetch of a record by xref for the record viewer: look its offset up in the
// index, seek the index's own GEDCOM stream there, read the record.
#pragma once

struct GedHashTable;
struct GedNode;

// The record of xref ("@I1@", "I1@" or "I1") read into the current pool, or null.
GedNode* grammar_fetch(GedHashTable* index, const char* xref);
