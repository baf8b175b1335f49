// A GEDCOM record as a tree of nodes, one node per line; a node's level is its
// depth below the record's root. Nodes and copied texts come from the arena the
// caller passes; the tree lives as long as that arena's memory.
#pragma once

#include <cstdint>

#include "core/arena.h"

struct GedNode {
  char* text;             // the line without its level number; not owned
  GedNode* parent;        // one level up; null for a root
  GedNode* first_child;   // first node one level down; null for a leaf
  GedNode* next_sibling;  // next node under the same parent; null for the last
};

// New node in arena on text (not copied) with the child chain and next sibling.
GedNode* ged_node_new(stirpex::core::Arena& arena, char* text, GedNode* first_child, GedNode* next_sibling);
// As ged_node_new on a copy of text in arena.
GedNode* ged_node_new_copy(stirpex::core::Arena& arena, const char* text, GedNode* first_child,
                           GedNode* next_sibling);

char* ged_text(GedNode* node);
GedNode* ged_parent(GedNode* node);
GedNode* ged_first_child(GedNode* node);
GedNode* ged_next_sibling(GedNode* node);

// The opening "@" of the line's cross-reference, or null.
char* ged_xref(GedNode* node);
// The first character of the tag (the NUL when there is none); null for no node or text.
char* ged_tag(GedNode* node);
// The first character of the value (the NUL when there is none); null for no node or text.
char* ged_value(GedNode* node);

// Links chain under parent at position (1 first, k after the (k-1)th child, <=0 last); returns chain.
GedNode* ged_add_children(GedNode* parent, GedNode* chain, int position);
// Links chain after the position-th sibling from node (<=0 the last); returns the chain's last node.
GedNode* ged_insert_siblings(GedNode* node, GedNode* chain, int position);
// Unlinks node (with its subtree) from its parent; returns its topmost ancestor, or null.
GedNode* ged_detach(GedNode* node);
// The occurrence-th descendant matching the tag path (tags separated by white space), or null.
GedNode* ged_find_path(GedNode* start, char* path, int occurrence);
