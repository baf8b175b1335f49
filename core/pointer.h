// The one rule for what a GEDCOM value is: a pointer to a record, the null
// pointer, or text. A value is a pointer only when it begins with "@", then
// at least one byte that is neither "@", "#" nor white space, and a closing
// "@" (what follows that "@" does not count: "@F3@ FAM" points to F3). So
// "@@me on the forum" (GEDCOM's escaped "@"), "@#DGREGORIAN@ 1900" (a
// calendar escape) and "@ the farm" are text. "@VOID@" is the null pointer of
// GEDCOM 7: it names no record by definition.
#pragma once

#include <string_view>

namespace stirpex::core {

enum class GedValueKind { Text, NullPointer, Pointer };

// The key of the null pointer.
inline constexpr std::string_view GED_VOID_KEY = "VOID";

// What the value (from its first byte; null reads as empty) is. For a pointer and the
// null pointer, *key (when given) is the text between the two "@", else empty.
GedValueKind valueKind(const char* value, std::string_view* key = nullptr);
// True when the value is a pointer that may name a record (not text, not @VOID@).
inline bool isPointer(const char* value) { return valueKind(value) == GedValueKind::Pointer; }
// The record a raw GEDCOM line names, from its "@": the line's xref label (its first field
// after the level number), else its value when that is a pointer to a record; null for any
// other line. The text ends with the line.
const char* lineTarget(const char* line);

}  // namespace stirpex::core
