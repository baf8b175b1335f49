#include "core/text.h"

#include "core/node.h"

void ged_end_at_space(char* s) {
  if (!s) return;
  for (; *s; ++s) {
    if (ged_is_space(static_cast<unsigned char>(*s))) {
      *s = '\0';
      return;
    }
  }
}

namespace {

inline bool isSpace(const char* p) { return ged_is_space(static_cast<unsigned char>(*p)); }

}  // namespace

char* ged_next_word(char* s) {
  if (!s || !*s) return nullptr;
  while (*s && !isSpace(s)) ++s;
  while (isSpace(s)) ++s;
  return *s ? s : nullptr;
}

char* ged_prev_word(char* pos, char* start) {
  if (!pos || !start || !*pos) return nullptr;
  while (isSpace(start)) ++start;
  while (isSpace(pos)) ++pos;
  if (pos == start) return nullptr;
  while (pos > start && !isSpace(pos)) --pos;
  while (pos > start && isSpace(pos)) --pos;
  while (pos > start && !isSpace(pos)) --pos;
  while (isSpace(pos)) ++pos;
  return pos;
}

int ged_word_cmp(const char* a, const char* b) {
  if (!a || !b) return 1;
  while (*a && *a == *b && !isSpace(a)) {
    ++a;
    ++b;
  }
  if (*a == *b) return 0;
  bool aEnds = !*a || isSpace(a);
  bool bEnds = !*b || isSpace(b);
  return aEnds && bEnds ? 0 : 1;
}

int ged_tag_cmp(GedNode* a, GedNode* b) { return ged_word_cmp(ged_tag(a), ged_tag(b)); }
