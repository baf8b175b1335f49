// A GEDCOM record as a tree of nodes, one node per line; a node's level is its
// depth below the record's root. Nodes and copied texts come from the arena the
// caller passes; the tree lives as long as that arena's memory.
#pragma once

#include <cstdint>

#include "core/arena.h"

namespace stirpex::core {

struct GedNode {
  char* text;             // the line without its level number; not owned
  GedNode* parent;        // one level up; null for a root
  GedNode* first_child;   // first node one level down; null for a leaf
  GedNode* next_sibling;  // next node under the same parent; null for the last
};

// New node in arena on text (not copied) with the child chain and next sibling.
GedNode* newNode(Arena& arena, char* text, GedNode* first_child, GedNode* next_sibling);
// As newNode on a copy of text in arena.
GedNode* newNodeCopy(Arena& arena, const char* text, GedNode* first_child,
                           GedNode* next_sibling);

char* textOf(GedNode* node);
GedNode* parentOf(GedNode* node);
GedNode* firstChildOf(GedNode* node);
GedNode* nextSiblingOf(GedNode* node);

// The opening "@" of the line's cross-reference, or null.
char* xrefOf(GedNode* node);
// The first character of the tag (the NUL when there is none); null for no node or text.
char* tagOf(GedNode* node);
// The first character of the value (the NUL when there is none); null for no node or text.
char* valueOf(GedNode* node);

// Links chain under parent at position (1 first, k after the (k-1)th child, <=0 last); returns chain.
GedNode* addChildren(GedNode* parent, GedNode* chain, int position);
// Links chain after the position-th sibling from node (<=0 the last); returns the chain's last node.
GedNode* insertSiblings(GedNode* node, GedNode* chain, int position);
// Unlinks node (with its subtree) from its parent; returns its topmost ancestor, or null.
GedNode* detachNode(GedNode* node);
// The occurrence-th descendant matching the tag path (tags separated by white space), or null.
GedNode* findPath(GedNode* start, char* path, int occurrence);

}  // namespace stirpex::core
