// Display decoding of GEDCOM text. The file itself is never changed: lines are
// turned into UTF-8 for the screen according to the character set that the
// file's header declares in its CHAR line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Character sets the display knows; everything else shows as Latin-1.
enum class GedCharset { Utf8, Ansel, Latin1 };

// The set named by a CHAR value: UTF-8/UTF8/ASCII/ANSI X3.4 give Utf8, ANSEL gives Ansel, anything else Latin1.
GedCharset charset_from_name(const char* value);
// The set declared by the header of the stream's file (read from its start; the position is restored).
GedCharset charset_detect(FILE* stream);
// As charset_detect on the file at path; Latin1 when it cannot be opened.
GedCharset charset_detect_path(const char* path);

// UTF-8 for len bytes of text in the given set; byte sequences invalid in that set come out as Latin-1.
std::string charset_decode(const char* text, size_t len, GedCharset set);
// UTF-8 for a NUL-terminated text in the given set.
std::string charset_decode(const char* text, GedCharset set);
// UTF-8 for text that is UTF-8 where valid and Latin-1 elsewhere (for report files).
std::string charset_utf8_or_latin1(const char* text, size_t len);

// Code point of the UTF-8 sequence at utf8[*i], moving *i past it (an invalid byte counts as one character).
uint32_t charset_utf8_next(const std::string& utf8, size_t* i);
// True for a combining mark, which shows on the character before it.
bool charset_is_combining(uint32_t cp);
// Number of code points in a UTF-8 string (its width on a terminal of single-width characters).
size_t charset_utf8_length(const std::string& utf8);
// The characters of a UTF-8 string, each with the combining marks that follow it.
std::vector<std::string> charset_utf8_chars(const std::string& utf8);
// The part of a UTF-8 string from code point first on, at most count code points.
std::string charset_utf8_slice(const std::string& utf8, size_t first, size_t count);
