// Word helpers over NUL-terminated 8-bit strings. A word is a run of bytes
// that are neither white space (9 to 13, 32) nor NUL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/line_scan.h"

namespace stirpex::core {

struct GedNode;

// True for the white-space bytes 9, 10, 11, 12, 13 and 32.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
// True for a blank or a tab, the bytes that part the fields of a GEDCOM line.
inline bool isBlank(unsigned char c) { return isFieldBlank(c); }
// True for the bytes '0' to '9'.
inline bool isAsciiDigit(unsigned char c) { return isLevelDigit(c); }

// The word after the word at the start of s, or null.
char* nextWord(char* s);
// The word before the word at pos within the text that begins at start, or null.
char* prevWord(char* pos, char* start);
// 0 when the first words of a and b are equal, 1 otherwise (also when either is null).
int compareWords(const char* a, const char* b);
// compareWords of the two nodes' tags.
int compareTags(GedNode* a, GedNode* b);

// A raw GEDCOM line past a UTF-8 byte-order mark and the blanks and tabs before its level.
const char* lineLead(const char* line);
// The text of a raw GEDCOM line after a UTF-8 byte-order mark, the blanks and tabs before
// the level number, the level number and the one blank or tab after it; null when the line
// has no level number followed by a blank or tab.
const char* lineValue(const char* line);

}  // namespace stirpex::core
