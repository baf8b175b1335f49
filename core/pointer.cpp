/*
 * Tells pointers from text by one scan for the closing "@", and applies that rule to whole lines;
 * the results point into the caller's text and copy nothing.
 */
#include "core/pointer.h"

#include "core/text.h"

GedValueKind ged_value_kind(const char* value, std::string_view* key) {
  if (key) *key = {};
  if (!value || value[0] != '@') return GedValueKind::Text;
  const char* p = value + 1;
  while (*p && *p != '@' && *p != '#' && !ged_is_space(static_cast<unsigned char>(*p))) ++p;
  // "@@me" stops at once with an empty key, and "@#D" at the "#", so both are text.
  if (*p != '@' || p == value + 1) return GedValueKind::Text;
  std::string_view found(value + 1, static_cast<size_t>(p - value - 1));
  if (key) *key = found;
  return found == GED_VOID_KEY ? GedValueKind::NullPointer : GedValueKind::Pointer;
}

const char* ged_line_target(const char* line) {
  const char* p = line ? ged_line_text(line) : nullptr;
  if (!p) return nullptr;
  while (ged_is_space(static_cast<unsigned char>(*p))) ++p;
  if (*p == '@') return p;
  while (*p && !ged_is_space(static_cast<unsigned char>(*p))) ++p;
  while (ged_is_space(static_cast<unsigned char>(*p))) ++p;
  return ged_is_pointer(p) ? p : nullptr;
}
