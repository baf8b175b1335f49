// How a GEDCOM file's bytes are laid down: 8-bit text (UTF-8, ANSEL and the
// other sets of core/charset.h) or UTF-16 of either byte order (Family Tree
// Maker's "Unicode" export, GEDCOM 5.5.5); how a form is recognised from a
// file's first bytes and whether they begin a GEDCOM file; and UTF-16 read as
// UTF-8 and written back. Both directions go through the C library's iconv;
// what is not valid in the source becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace stirpex::core {

enum class GedUtf16 { None, Le, Be };

struct GedTextForm {
  GedUtf16 utf16 = GedUtf16::None;
  bool bom = false;  // the file begins with a byte-order mark
};

// The form of a file from its first n bytes: UTF-16 after the byte-order mark FF FE (LE)
// or FE FF (BE), or, without one, when its first characters read in that order are
// "0 HEAD" after blanks, which makes the NUL bytes of that line tell the order.
GedTextForm textForm(const unsigned char* head, size_t n);
// The first n bytes as the characters of a text of that form: the ASCII of a UTF-16 text
// (other characters as "?"), else the bytes themselves; enough to look at its first line.
std::string textHead(const unsigned char* head, size_t n, GedTextForm form);

// True when the text (from textHead) begins as a GEDCOM file does: after a UTF-8
// byte-order mark and white space, the line "0 HEAD" (level 0, blanks, the tag in any case).
bool beginsWithHead(const std::string& text);

// Transcodes a UTF-16 text of one byte order, given in pieces of any size, to UTF-8
// written on out (a byte-order mark becomes EF BB BF, so that the UTF-8 text keeps it).
class GedUtf16Decoder {
 public:
  GedUtf16Decoder(GedUtf16 order, FILE* out);
  ~GedUtf16Decoder();
  GedUtf16Decoder(const GedUtf16Decoder&) = delete;
  GedUtf16Decoder& operator=(const GedUtf16Decoder&) = delete;
  // Transcodes the next n bytes; false when writing failed (errno tells why).
  bool feed(const char* bytes, size_t n);
  // Ends the text (a half character left over becomes U+FFFD); false when writing failed.
  bool finish();

 struct Pump;  // the conversion, shared with utf16Writer

 private:
  std::unique_ptr<Pump> pump_;
};

// A stream to which UTF-8 is written and which writes it as UTF-16 of the order on out;
// closing it flushes and closes out, and fails when any write to out failed. Null when no
// such stream can be made (out is then left open).
FILE* utf16Writer(FILE* out, GedUtf16 order);

}  // namespace stirpex::core
