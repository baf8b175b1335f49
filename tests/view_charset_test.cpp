#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/charset.h"

namespace {

// bytes ends at its first zero, so no row can hold a zero byte; ControlCharactersBecomeVisible
// tests that one by passing a length.
struct DecodeCase {
  const char* bytes;
  GedCharset set;
  const char* utf8;
};

TEST(Charset, DecodesEachDeclaredSet) {
  const DecodeCase cases[] = {
      {"Jos\xC3\xA9", GedCharset::Utf8, "José"},
      {"Jos\xE9", GedCharset::Utf8, "José"},            // invalid UTF-8 byte read as Latin-1
      {"\xC3\x28", GedCharset::Utf8, "Ã("},             // broken sequence: lead byte alone
      {"\xE0\x80\xAF", GedCharset::Utf8, "à\xC2\x80\xC2\xAF"},  // overlong form refused
      {"\xEF\xBB\xBFHEAD", GedCharset::Utf8, "HEAD"},   // byte-order mark hidden
      {"M\xFC" "ller", GedCharset::Latin1, "Müller"},
      {"Jos\xE2" "e", GedCharset::Ansel, "José"},       // acute before the letter, composed
      {"M\xE8" "uller", GedCharset::Ansel, "Müller"},
      {"\xF0" "cedilla", GedCharset::Ansel, "çedilla"},
      {"\xA1\xB2\xC7", GedCharset::Ansel, "Łøß"},
      {"\xE2\xE8" "a", GedCharset::Ansel, "á\xCC\x88"},  // second mark kept as combining
      {"\xE2" "1", GedCharset::Ansel, "1\xCC\x81"},     // no precomposed form: combining after
      {"x\xE2", GedCharset::Ansel, "x\xCC\x81"},        // trailing mark alone
      {"\x80\xAF", GedCharset::Ansel, "\xC2\x80\xC2\xAF"},  // unassigned bytes as Latin-1
  };
  for (const auto& c : cases) EXPECT_EQ(charset_decode(c.bytes, c.set), c.utf8) << c.bytes;
}

TEST(Charset, NamesAndHeaderDetection) {
  EXPECT_EQ(charset_from_name("UTF-8"), GedCharset::Utf8);
  EXPECT_EQ(charset_from_name("ASCII"), GedCharset::Utf8);
  EXPECT_EQ(charset_from_name("ansel"), GedCharset::Ansel);
  EXPECT_EQ(charset_from_name("IBMPC"), GedCharset::Latin1);
  EXPECT_EQ(charset_from_name("UNICODE"), GedCharset::Latin1);

  auto detect = [](const char* text) {
    FILE* f = std::tmpfile();
    std::fputs(text, f);
    std::fseek(f, 3, SEEK_SET);
    GedCharset set = charset_detect(f);
    EXPECT_EQ(std::ftell(f), 3);  // position restored
    std::fclose(f);
    return set;
  };
  EXPECT_EQ(detect("0 HEAD\r\n1 SOUR X\r\n2 VERS 1\r\n1 CHAR ANSEL\r\n0 TRLR\r\n"), GedCharset::Ansel);
  EXPECT_EQ(detect("0 HEAD\n1 CHAR UTF-8\n0 TRLR\n"), GedCharset::Utf8);
  // A CHAR line below another tag, or in a later record, is not the header's.
  EXPECT_EQ(detect("0 HEAD\n1 SOUR X\n2 CHAR UTF-8\n0 @I1@ INDI\n1 CHAR ANSEL\n"), GedCharset::Latin1);
  EXPECT_EQ(detect("\xEF\xBB\xBF" "0 HEAD\n0 TRLR\n"), GedCharset::Utf8);
}

TEST(Charset, ColumnsCountSpacingCharacters) {
  std::string s = "Jose\xCC\x81 Mu\xCC\x88ller";  // two combining marks
  EXPECT_EQ(charset_utf8_length(s), 11u);
  EXPECT_EQ(charset_utf8_slice(s, 0, 4), "Jose\xCC\x81");
  EXPECT_EQ(charset_utf8_slice(s, 5, 3), "Mu\xCC\x88l");
  EXPECT_EQ(charset_utf8_slice("Łódź", 1, 10), "ódź");
  EXPECT_EQ(charset_utf8_slice("abc", 3, 2), "");
  EXPECT_EQ(charset_utf8_or_latin1("a\xE9\xC3\xA9", 4), "aéé");
}

}  // namespace
