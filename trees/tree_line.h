// One GEDCOM line as the family-tree engine reads it: at most TREE_LINE_MAX
// bytes with its own line ending (LF, CR LF or a lone CR), NUL-terminated.
// Its text is what follows the blank or tab after the level number; tag,
// value and xref label are taken from that text as the record tree's
// accessors take them from a node's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/line_scan.h"

namespace stirpex::trees {

// Bytes of the line buffer; a line holds at most TREE_LINE_MAX bytes and its NUL. Room for
// a line that holds the longest xref the index's map keeps (65,535 bytes), so that a record
// of any xref a file uses is read by its key.
constexpr size_t TREE_LINE_SIZE = (size_t(64) << 10) + 256;
constexpr size_t TREE_LINE_MAX = TREE_LINE_SIZE - 1;
// The engine's lines: ended by LF, CR LF or a CR alone; a longer one is read in pieces of
// TREE_LINE_MAX bytes, and an end that does not fit with its line is the next piece's.
constexpr core::LineRule TREE_LINE_RULE{true, TREE_LINE_MAX, TREE_LINE_MAX};
// Longest own-xref text kept for the back-pointer test.
constexpr size_t TREE_OWN_XREF_MAX = 40;

// Link kinds of a pointer line, by its tag; 1 to 5 are family links.
enum TreeLinkKind : int16_t {
  TREE_LINK_OTHER = 0,
  TREE_LINK_CHIL = 1,
  TREE_LINK_FAMS = 2,
  TREE_LINK_FAMC = 3,
  TREE_LINK_HUSB = 4,
  TREE_LINK_WIFE = 5,
};

// The parts of a line; pointers into the line, lengths exclude the NUL.
struct TreeLineFields {
  bool hasText = false;        // the line has a level number followed by a blank or tab
  const char* xref = nullptr;  // opening "@" of the xref label, or null
  const char* tag = nullptr;   // first byte of the tag (null without text)
  size_t tagLen = 0;
  const char* value = nullptr;  // first byte of the value, line ending included
};

// Splits a NUL-terminated line into its fields.
TreeLineFields treeLineFields(const char* line);
// The level number of a line (after a byte-order mark, blanks and tabs), or -1 without one.
int treeLineLevel(const char* line);
// True when the first byte after blanks, tabs and a byte-order mark is '0'; an empty line is fatal.
bool zeroLine(const char* line);
// zeroLine of a line read from a file; a line that begins with a NUL byte is not level 0.
inline bool levelZeroLine(const char* line) {
  // Most lines begin with their level digit: decided without a look past it.
  if (core::isLevelDigit(line[0])) return line[0] == '0';
  return line[0] != '\0' && zeroLine(line);
}
// The line's value without the blanks and the line ending behind it (a NAME as listed).
std::string trimmedValue(const char* line);
// True when the line's tag equals tag exactly.
bool isTagInLine(const char* line, const char* tag);
// The same of a line's fields.
inline bool isTag(const TreeLineFields& f, std::string_view tag) {
  return f.hasText && f.tagLen == tag.size() && std::memcmp(f.tag, tag.data(), f.tagLen) == 0;
}
// Writes the xref key of text into destination (TREE_LINE_SIZE bytes): leading blanks and
// one "@" skipped, at most TREE_LINE_MAX bytes, cut at the next "@"; its length. Missing,
// empty or blank text is fatal.
size_t stripXref(char* destination, const char* text);
// The line's value from its "@" (line ending included) when it is a pointer to a record
// (core/pointer.h), else null: text beginning with "@" and the null pointer @VOID@ are not.
const char* xrefLine(const char* line);
// The xref label of a line from its "@" to the end of the line, or null.
const char* recordXref(const char* line);
// The xref label of the record the line begins, its key written into key (TREE_LINE_SIZE
// bytes) as stripXref does; null, key untouched, when the line names no record.
const char* recordKey(const char* line, char* key);
// Both texts non-empty, equal first bytes after leading blanks and equal bytes up to an
// "@" that both reach at the same place.
bool sameXref(const char* a, const char* b);
// Link kind of a line by its tag.
int16_t evaluateXrefTag(const char* line);
// xrefLine of the line, with its evaluateXrefTag into *kind when it is a pointer line: one
// look at the line's fields for both.
const char* xrefLineKind(const char* line, int16_t* kind);
// True when the text (after leading blanks and one "@") yields an empty key.
bool emptyXrefKey(const char* text);

}  // namespace stirpex::trees
