// Display decoding of GEDCOM text. The file itself is never changed: lines are
// turned into UTF-8 for the screen according to the character set that the
// file's header declares in its CHAR line. This is the one step every display
// path takes (record windows, Record View, report windows, stirpex-batch show),
// and it never lets a control character through: C0 controls and DEL come out
// as their Control Pictures (U+2400 to U+241F, U+2421), C1 controls as U+FFFD.
// The single-byte sets come from the C library's iconv; ANSEL is our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace stirpex::core {

// Character sets the display knows. Undeclared: a text that is valid UTF-8 is read as
// UTF-8, any other as Windows-1252.
enum class GedCharset { Utf8, Ansel, Windows1252, Cp437, MacRoman, Undeclared };

// The set named by a CHAR value, any case, blanks, hyphens and dots aside: UTF-8, UNICODE,
// UTF-16 (a file transcoded when opened), ASCII and ANSI X3.4 give Utf8; ANSEL Ansel; ANSI,
// WINDOWS-1252 and ISO-8859-1 Windows1252; IBMPC, IBM WINDOWS, IBM DOS and CP437 Cp437;
// MACINTOSH MacRoman; anything else Undeclared.
GedCharset charsetFromName(const char* value);
// The set of the stream's file: Utf8 after a UTF-8 byte-order mark, else the one its
// header's CHAR line names (lines ending in CR, LF or CR LF), else Undeclared. Reads from
// the start; the position is restored.
GedCharset detectCharset(FILE* stream);
// As detectCharset on the file at path; Undeclared when it cannot be opened.
GedCharset detectCharsetOfPath(const char* path);

// The display decoding of one character set, its bytes' code points taken from iconv once
// when it is made: for a loop that decodes many texts of one file.
class CharsetDecoder {
 public:
  explicit CharsetDecoder(GedCharset set);
  GedCharset set() const { return set_; }
  // As decodeToUtf8 in this set.
  std::string decode(const char* text, size_t len) const;

 private:
  GedCharset set_;
  // Code point of each byte: the set's own for a single-byte set, Windows-1252's for the
  // bytes of a UTF-8 text that are no part of a valid sequence.
  uint32_t table_[256];
};

// UTF-8 for len bytes of text in the given set, every control made visible. A byte that
// is no part of valid UTF-8 in a Utf8 text is read as Windows-1252 (U+FFFD for the five
// bytes Windows-1252 leaves undefined); a byte-order mark at the start is not shown.
std::string decodeToUtf8(const char* text, size_t len, GedCharset set);
// UTF-8 for a NUL-terminated text in the given set.
std::string decodeToUtf8(const char* text, GedCharset set);

// Code point of the UTF-8 sequence at utf8[*i], moving *i past it (an invalid byte counts as one character).
uint32_t utf8Next(const std::string& utf8, size_t* i);
// True for a combining mark, which shows on the character before it.
bool isCombiningMark(uint32_t cp);
// Number of code points in a UTF-8 string (its width on a terminal of single-width characters).
size_t utf8Length(const std::string& utf8);
// The characters of a UTF-8 string, each with the combining marks that follow it.
std::vector<std::string> utf8Chars(const std::string& utf8);
// The part of a UTF-8 string from code point first on, at most count code points.
std::string utf8Slice(const std::string& utf8, size_t first, size_t count);

}  // namespace stirpex::core
