/*
 * Tells a pointer such as "@I1@" from plain text and finds where a line's pointer begins, giving
 * views into the caller's text without copying.
 */
#include "core/pointer.h"

#include "core/text.h"

namespace stirpex::core {

GedValueKind valueKind(const char* value, std::string_view* key) {
  if (key) *key = {};
  if (!value || value[0] != '@') return GedValueKind::Text;
  const char* p = value + 1;
  while (*p && *p != '@' && *p != '#' && !isSpace(static_cast<unsigned char>(*p))) ++p;
  // "@@" has no key and "@#D" stops at the "#", so both are text; what follows the closing "@" is
  // not looked at.
  if (*p != '@' || p == value + 1) return GedValueKind::Text;
  std::string_view found(value + 1, static_cast<size_t>(p - value - 1));
  if (key) *key = found;
  return found == GED_VOID_KEY ? GedValueKind::NullPointer : GedValueKind::Pointer;
}

const char* lineTarget(const char* line) {
  const char* p = line ? lineValue(line) : nullptr;
  if (!p) return nullptr;
  while (isSpace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '@') return p;
  while (*p && !isSpace(static_cast<unsigned char>(*p))) ++p;
  while (isSpace(static_cast<unsigned char>(*p))) ++p;
  return isPointer(p) ? p : nullptr;
}

}  // namespace stirpex::core
