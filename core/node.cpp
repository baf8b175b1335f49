/*
 * Builds and edits trees of GEDCOM lines linked by parent, first child and next sibling, and finds
 * the fields of a line by scanning its text in place. Nothing is freed here, as nodes and copied
 * texts come from the arena. Functions that link a chain under a parent set the parent of each
 * node in it, which detachNode and the climb in findPath rely on.
 */
#include "core/node.h"

#include <cstring>

#include "core/text.h"

namespace stirpex::core {

namespace {

inline char* skipSpace(char* p) {
  while (isSpace(*p)) ++p;
  return p;
}

static_assert(alignof(GedNode) <= ARENA_ALIGN, "nodes from an arena stay aligned");

}  // namespace

GedNode* newNode(Arena& arena, char* text, GedNode* first_child, GedNode* next_sibling) {
  auto* node = static_cast<GedNode*>(arena.allocate(sizeof(GedNode)));
  node->text = text;
  node->parent = nullptr;
  node->first_child = first_child;
  node->next_sibling = next_sibling;
  // The whole child chain is adopted; the new node's own parent stays null until it is linked.
  for (GedNode* child = first_child; child; child = child->next_sibling) child->parent = node;
  return node;
}

GedNode* newNodeCopy(Arena& arena, const char* text, GedNode* first_child,
                           GedNode* next_sibling) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(arena.allocate(size));
  std::memcpy(copy, text, size);
  return newNode(arena, copy, first_child, next_sibling);
}

char* textOf(GedNode* node) { return node ? node->text : nullptr; }
GedNode* parentOf(GedNode* node) { return node ? node->parent : nullptr; }
GedNode* firstChildOf(GedNode* node) { return node ? node->first_child : nullptr; }
GedNode* nextSiblingOf(GedNode* node) { return node ? node->next_sibling : nullptr; }

char* xrefOf(GedNode* node) {
  if (!node || !node->text) return nullptr;
  char* p = skipSpace(node->text);
  return *p == '@' ? p : nullptr;
}

char* tagOf(GedNode* node) {
  if (!node || !node->text) return nullptr;
  char* p = skipSpace(node->text);
  if (*p != '@') return p;
  // In "@I1@ INDI" the search from p + 1 finds the "@" after I1, and the tag is "INDI".
  char* close = std::strchr(p + 1, '@');
  return close ? skipSpace(close + 1) : p;  // no closing "@": no cross-reference
}

char* valueOf(GedNode* node) {
  char* p = tagOf(node);
  if (!p) return nullptr;
  while (*p && !isSpace(*p)) ++p;
  return skipSpace(p);
}

GedNode* addChildren(GedNode* parent, GedNode* chain, int position) {
  if (!parent || !chain) return nullptr;
  GedNode* old = parent->first_child;
  if (old && position != 1) {
    // insertSiblings counts from the first child, so position 3 becomes 2: one step on, and chain
    // follows the second child.
    insertSiblings(old, chain, position - 1);
    return chain;
  }
  parent->first_child = chain;
  GedNode* last = chain;
  for (GedNode* n = chain; n; n = n->next_sibling) {
    n->parent = parent;
    last = n;
  }
  if (position == 1) last->next_sibling = old;
  return chain;
}

GedNode* insertSiblings(GedNode* node, GedNode* chain, int position) {
  if (!chain) return nullptr;
  if (!node) return chain;
  // A position past the end stops at the last sibling; zero or less ignores steps and walks there
  // too.
  for (int steps = position - 1; node->next_sibling && (position <= 0 || steps > 0); --steps)
    node = node->next_sibling;
  GedNode* last = chain;
  for (GedNode* n = chain; n; n = n->next_sibling) {
    n->parent = node->parent;
    last = n;
  }
  // The rest of the old chain is hung behind last before node is pointed at chain, or it would be
  // lost.
  last->next_sibling = node->next_sibling;
  node->next_sibling = chain;
  return last;
}

GedNode* detachNode(GedNode* node) {
  if (!node || !node->parent) return nullptr;
  GedNode* parent = node->parent;
  if (parent->first_child == node) {
    parent->first_child = node->next_sibling;
  } else {
    GedNode* prev = parent->first_child;
    while (prev && prev->next_sibling != node) prev = prev->next_sibling;
    if (prev) prev->next_sibling = node->next_sibling;
  }
  GedNode* top = parent;
  while (top->parent) top = top->parent;
  node->parent = nullptr;
  // Cleared so that linking the node elsewhere does not bring its former siblings along; its
  // children stay with it.
  node->next_sibling = nullptr;
  return top;
}

GedNode* findPath(GedNode* start, char* path, int occurrence) {
  if (!path && occurrence < 2) return start;
  if (!start || !path) return nullptr;
  char* word = skipSpace(path);
  if (!*word || !start->first_child) return nullptr;
  int found = 0;
  GedNode* parent = start;
  GedNode* node = start->first_child;
  // A depth-first search without recursion: node and word go down and climb together. With path
  // "BIRT DATE" and a first BIRT that has no DATE, it climbs back and goes on to the next BIRT.
  for (;;) {
    while (node && compareWords(tagOf(node), word) != 0) node = node->next_sibling;
    if (!node) {  // chain exhausted: climb back one level and one word
      if (parent == start) return nullptr;
      node = parent->next_sibling;
      parent = parent->parent;
      word = prevWord(word, path);
      continue;
    }
    char* next = nextWord(word);
    if (next) {
      parent = node;
      node = node->first_child;
      word = next;
      continue;
    }
    // An occurrence of 1 or less gives the first match.
    if (++found >= occurrence) return node;
    node = node->next_sibling;
  }
}

}  // namespace stirpex::core
