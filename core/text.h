// Word helpers over NUL-terminated 8-bit strings. A word is a run of bytes
// that are neither white space (9 to 13, 32) nor NUL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/line_scan.h"

struct GedNode;

// True for the white-space bytes 9, 10, 11, 12, 13 and 32.
inline bool ged_is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
// True for a blank or a tab, the bytes that part the fields of a GEDCOM line.
inline bool ged_is_blank(unsigned char c) { return stirpex::core::isFieldBlank(c); }
// True for the bytes '0' to '9'.
inline bool ged_is_digit(unsigned char c) { return stirpex::core::isLevelDigit(c); }

// The word after the word at the start of s, or null.
char* ged_next_word(char* s);
// The word before the word at pos within the text that begins at start, or null.
char* ged_prev_word(char* pos, char* start);
// 0 when the first words of a and b are equal, 1 otherwise (also when either is null).
int ged_word_cmp(const char* a, const char* b);
// ged_word_cmp of the two nodes' tags.
int ged_tag_cmp(GedNode* a, GedNode* b);

// A raw GEDCOM line past a UTF-8 byte-order mark and the blanks and tabs before its level.
const char* ged_line_lead(const char* line);
// The text of a raw GEDCOM line after a UTF-8 byte-order mark, the blanks and tabs before
// the level number, the level number and the one blank or tab after it; null when the line
// has no level number followed by a blank or tab.
const char* ged_line_text(const char* line);
