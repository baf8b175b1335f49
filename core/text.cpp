#include "core/text.h"

#include <cstring>

#include "core/node.h"

char* ged_next_word(char* s) {
  if (!s || !*s) return nullptr;
  while (*s && !ged_is_space(*s)) ++s;
  while (ged_is_space(*s)) ++s;
  return *s ? s : nullptr;
}

char* ged_prev_word(char* pos, char* start) {
  if (!pos || !start || !*pos) return nullptr;
  while (ged_is_space(*start)) ++start;
  while (ged_is_space(*pos)) ++pos;
  if (pos == start) return nullptr;
  while (pos > start && !ged_is_space(*pos)) --pos;
  while (pos > start && ged_is_space(*pos)) --pos;
  while (pos > start && !ged_is_space(*pos)) --pos;
  while (ged_is_space(*pos)) ++pos;
  return pos;
}

int ged_word_cmp(const char* a, const char* b) {
  if (!a || !b) return 1;
  while (*a && *a == *b && !ged_is_space(*a)) {
    ++a;
    ++b;
  }
  if (*a == *b) return 0;
  bool aEnds = !*a || ged_is_space(*a);
  bool bEnds = !*b || ged_is_space(*b);
  return aEnds && bEnds ? 0 : 1;
}

int ged_tag_cmp(GedNode* a, GedNode* b) { return ged_word_cmp(ged_tag(a), ged_tag(b)); }

const char* ged_line_lead(const char* line) {
  const char* p = line + stirpex::core::bomLength(line);
  while (ged_is_blank(*p)) ++p;
  return p;
}

const char* ged_line_text(const char* line) {
  const char* p = ged_line_lead(line);
  if (!ged_is_digit(*p)) return nullptr;
  while (ged_is_digit(*p)) ++p;
  return ged_is_blank(*p) ? p + 1 : nullptr;
}
