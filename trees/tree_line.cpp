/*
 * Takes one NUL-terminated line apart by pointer, without copying it, and answers questions about
 * its level, label, tag and value. treeLineFields does the splitting, and the label, pointer, tag
 * and link-kind functions read their answers from its result, so they agree on where a part
 * begins. The pointers handed out lead into the caller's line and hold only while that buffer is
 * unchanged.
 */
#include "trees/tree_line.h"

#include <cstring>

#include "core/errors.h"
#include "core/pointer.h"
#include "core/text.h"

using namespace stirpex::core;

namespace stirpex::trees {

namespace {

const char* skipSpace(const char* p) {
  while (isSpace(*p)) ++p;
  return p;
}

}  // namespace

TreeLineFields treeLineFields(const char* line) {
  TreeLineFields f;
  const char* text = lineValue(line);
  if (!text) return f;
  f.hasText = true;
  const char* p = skipSpace(text);
  if (*p == '@') {
    f.xref = p;
    const char* close = std::strchr(p + 1, '@');
    // An xref label without its closing "@" leaves the line without tag and value.
    p = close ? skipSpace(close + 1) : p + std::strlen(p);
  }
  f.tag = p;
  while (*p && !isSpace(*p)) ++p;
  f.tagLen = static_cast<size_t>(p - f.tag);
  f.value = skipSpace(p);
  return f;
}

int treeLineLevel(const char* line) {
  const char* p = lineLead(line);
  if (!core::isLevelDigit(*p)) return -1;
  // Accumulation stops once the value reaches 1000, so a long run of digits cannot overflow:
  // "12345" yields 1234.
  int level = 0;
  while (core::isLevelDigit(*p) && level < 1000) level = level * 10 + (*p++ - '0');
  return level;
}

bool zeroLine(const char* line) {
  if (!line || !*line) throw core::Error("Error: NULL line in zeroLine()\n");
  return *lineLead(line) == '0';
}

std::string trimmedValue(const char* line) {
  TreeLineFields f = treeLineFields(line);
  std::string value = f.hasText ? f.value : "";
  // Tabs at the end are kept; only blanks and line-end bytes are removed.
  while (!value.empty() && (value.back() == ' ' || core::isLineEnd(value.back())))
    value.pop_back();
  return value;
}

bool isTagInLine(const char* line, const char* tag) { return isTag(treeLineFields(line), tag); }

bool emptyXrefKey(const char* text) {
  if (!text) return true;
  while (*text == ' ') ++text;
  if (*text == '@') ++text;
  return *text == '\0' || *text == '@';
}

size_t stripXref(char* destination, const char* text) {
  if (!text) throw core::Error("Bad pointer in stripXref\n");
  const char* p = text;
  while (*p == ' ') ++p;
  if (!*p) throw core::Error("Bad pointer in stripXref\n");
  if (*p == '@') ++p;
  size_t n = 0;
  // The bound leaves room for the NUL written at destination[n]. For "  @I12@ INDI" the key is
  // "I12" and the result 3.
  while (n < TREE_LINE_MAX && p[n] && p[n] != '@') {
    destination[n] = p[n];
    ++n;
  }
  destination[n] = '\0';
  return n;
}

namespace {

// The value of a line's fields when it is a pointer to a record, else null.
const char* pointerValue(const TreeLineFields& f) {
  return f.hasText && isPointer(f.value) ? f.value : nullptr;
}

}  // namespace

const char* xrefLine(const char* line) { return pointerValue(treeLineFields(line)); }

const char* recordXref(const char* line) { return treeLineFields(line).xref; }

const char* recordKey(const char* line, char* key) {
  const char* xref = recordXref(line);
  // A label such as "@@" is turned away here, because stripXref would accept it and write an empty
  // key.
  if (!xref || emptyXrefKey(xref)) return nullptr;
  stripXref(key, xref);
  return xref;
}

bool sameXref(const char* a, const char* b) {
  if (!a || !b || !*a || !*b) return false;
  while (*a == ' ') ++a;
  while (*b == ' ') ++b;
  if (*a != *b) return false;
  // The first byte is compared before the loop, so an opening "@" is not mistaken for the closing
  // one. "@I1@" and "@I12@" differ where one has "@" and the other "2".
  for (++a, ++b;; ++a, ++b) {
    if (*a == '@' && *b == '@') return true;
    if (*a != *b) return false;
    // Equal texts that both end without a closing "@" match too.
    if (!*a) return true;
  }
}

namespace {

int16_t linkKind(const TreeLineFields& f) {
  static const struct {
    const char* tag;
    TreeLinkKind kind;
  } kinds[] = {{"CHIL", TREE_LINK_CHIL},
               {"FAMS", TREE_LINK_FAMS},
               {"FAMC", TREE_LINK_FAMC},
               {"HUSB", TREE_LINK_HUSB},
               {"WIFE", TREE_LINK_WIFE}};
  // The length test keeps "CHILD" from matching "CHIL" and makes the four-byte comparison below
  // stay within the tag.
  if (!f.hasText || f.tagLen != 4) return TREE_LINK_OTHER;
  for (const auto& k : kinds)
    if (std::memcmp(f.tag, k.tag, 4) == 0) return k.kind;
  return TREE_LINK_OTHER;
}

}  // namespace

int16_t evaluateXrefTag(const char* line) { return linkKind(treeLineFields(line)); }

const char* xrefLineKind(const char* line, int16_t* kind) {
  TreeLineFields f = treeLineFields(line);
  const char* value = pointerValue(f);
  // *kind is left untouched for other lines, so callers must test the result before reading it.
  if (value) *kind = linkKind(f);
  return value;
}

}  // namespace stirpex::trees
