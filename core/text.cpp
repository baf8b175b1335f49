/*
 * Steps through and compares words of NUL-terminated strings in place, and finds where the level
 * and the text of a raw GEDCOM line begin. The pointers returned point into the caller's string.
 */
#include "core/text.h"

#include <cstring>

#include "core/node.h"

namespace stirpex::core {

char* nextWord(char* s) {
  if (!s || !*s) return nullptr;
  while (*s && !isSpace(*s)) ++s;
  while (isSpace(*s)) ++s;
  return *s ? s : nullptr;
}

char* prevWord(char* pos, char* start) {
  if (!pos || !start || !*pos) return nullptr;
  while (isSpace(*start)) ++start;
  while (isSpace(*pos)) ++pos;
  // The first word has none before it; from c in "ab cd" the loops step back to a.
  if (pos == start) return nullptr;
  while (pos > start && !isSpace(*pos)) --pos;
  while (pos > start && isSpace(*pos)) --pos;
  while (pos > start && !isSpace(*pos)) --pos;
  while (isSpace(*pos)) ++pos;
  return pos;
}

int compareWords(const char* a, const char* b) {
  if (!a || !b) return 1;
  while (*a && *a == *b && !isSpace(*a)) {
    ++a;
    ++b;
  }
  // Equal bytes here are both NUL or the same white space; "HEAD" against "HEAD x" differs here,
  // yet both words end.
  if (*a == *b) return 0;
  bool aEnds = !*a || isSpace(*a);
  bool bEnds = !*b || isSpace(*b);
  return aEnds && bEnds ? 0 : 1;
}

int compareTags(GedNode* a, GedNode* b) { return compareWords(tagOf(a), tagOf(b)); }

const char* lineLead(const char* line) {
  const char* p = line + bomLength(line);
  while (isBlank(*p)) ++p;
  return p;
}

const char* lineValue(const char* line) {
  const char* p = lineLead(line);
  if (!isAsciiDigit(*p)) return nullptr;
  while (isAsciiDigit(*p)) ++p;
  return isBlank(*p) ? p + 1 : nullptr;
}

}  // namespace stirpex::core
