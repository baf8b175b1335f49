// Word helpers over NUL-terminated 8-bit strings. A word is a run of bytes
// that are neither white space (9 to 13, 32) nor NUL.
#pragma once

struct GedNode;

// True for the white-space bytes 9, 10, 11, 12, 13 and 32.
inline bool ged_is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
// True for the bytes '0' to '9'.
inline bool ged_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Writes a NUL over the first white-space character of s (null and empty left alone).
void ged_end_at_space(char* s);
// The word after the word at the start of s, or null.
char* ged_next_word(char* s);
// The word before the word at pos within the text that begins at start, or null.
char* ged_prev_word(char* pos, char* start);
// 0 when the first words of a and b are equal, 1 otherwise (also when either is null).
int ged_word_cmp(const char* a, const char* b);
// ged_word_cmp of the two nodes' tags.
int ged_tag_cmp(GedNode* a, GedNode* b);
