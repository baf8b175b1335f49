#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/charset.h"

using namespace stirpex::core;

namespace {

struct DecodeCase {
  const char* bytes;
  GedCharset set;
  const char* utf8;
};

TEST(Charset, DecodesEachDeclaredSet) {
  const DecodeCase cases[] = {
      {"Jos\xC3\xA9", GedCharset::Utf8, "José"},
      {"Jos\xE9", GedCharset::Utf8, "José"},            // invalid UTF-8 byte read as Windows-1252
      {"\x93" "Bob\x94 \x80" "5", GedCharset::Utf8, "“Bob” €5"},
      {"\xC3\x28", GedCharset::Utf8, "Ã("},             // broken sequence: lead byte alone
      {"\xE0\x80\xAF", GedCharset::Utf8, "à€¯"},        // overlong form refused
      {"\xEF\xBB\xBFHEAD", GedCharset::Utf8, "HEAD"},   // byte-order mark hidden
      {"\x80 O\x92Neil \x93x\x94 \x96 \x97", GedCharset::Windows1252, "€ O’Neil “x” – —"},
      {"M\xFC" "ller", GedCharset::Windows1252, "Müller"},
      {"\x81", GedCharset::Windows1252, "\xEF\xBF\xBD"},  // a byte Windows-1252 leaves undefined
      {"M\x81ller \x9A" "ber \xA5" "e\xE1", GedCharset::Cp437, "Müller Über Ñeß"},
      {"\x87" "a \x82t\x82", GedCharset::Cp437, "ça été"},
      {"M\x9F" "ller Jos\x8E \x8D" "a \xA5", GedCharset::MacRoman, "Müller José ça •"},
      {"Jos\xC3\xA9 M\xC3\xBCller", GedCharset::Undeclared, "José Müller"},  // valid UTF-8
      {"Jos\xE9 \x93M\xFCller\x94", GedCharset::Undeclared, "José “Müller”"},  // else Windows-1252
      {"Jos\xC3\xA9 \xE9", GedCharset::Undeclared, "JosÃ© é"},  // one invalid byte: all Windows-1252
      {"Jos\xE2" "e", GedCharset::Ansel, "José"},       // acute before the letter, composed
      {"M\xE8" "uller", GedCharset::Ansel, "Müller"},
      {"\xF0" "cedilla", GedCharset::Ansel, "çedilla"},
      {"\xA1\xB2\xC7", GedCharset::Ansel, "Łøß"},
      {"\xE2\xE8" "a", GedCharset::Ansel, "á\xCC\x88"},  // second mark kept as combining
      {"\xE2" "1", GedCharset::Ansel, "1\xCC\x81"},     // no precomposed form: combining after
      {"x\xE2", GedCharset::Ansel, "x\xCC\x81"},        // trailing mark alone
      {"\xAF\xB0", GedCharset::Ansel, "¯ʻ"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeToUtf8(c.bytes, c.set), c.utf8) << c.bytes;
}

// The display of every byte of each single-byte set is kept in a fixture, one line a byte:
// the five bytes Windows-1252 leaves undefined show as U+FFFD, the controls as signs.
std::vector<std::string> byteFixture(const char* name) {
  std::ifstream in(std::string(STIRPEX_TEST_FIXTURES) + "/charset/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Charset, EveryByteOfTheSingleByteSetsShowsAsItsFixtureSays) {
  const struct {
    GedCharset set;
    const char* fixture;
  } sets[] = {{GedCharset::Windows1252, "windows1252.txt"},
              {GedCharset::Cp437, "cp437.txt"},
              {GedCharset::MacRoman, "macroman.txt"}};
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const auto& s : sets) {
    SCOPED_TRACE(s.fixture);
    std::vector<std::string> shown = byteFixture(s.fixture);
    ASSERT_EQ(shown.size(), 256u);
    const stirpex::core::CharsetDecoder decoder(s.set);
    std::string joined;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      EXPECT_EQ(decodeToUtf8(&byte, 1, s.set), shown[b]) << "byte " << b;
      joined += shown[b];
    }
    // A whole text and a decoder kept for many texts give the same as the bytes one by one.
    EXPECT_EQ(decodeToUtf8(all.data(), all.size(), s.set), joined);
    EXPECT_EQ(decoder.decode(all.data(), all.size()), joined);
  }
  // A byte that is no part of valid UTF-8 shows as in Windows-1252, undefined ones included.
  std::vector<std::string> windows = byteFixture("windows1252.txt");
  ASSERT_EQ(windows.size(), 256u);
  for (GedCharset set : {GedCharset::Utf8, GedCharset::Undeclared}) {
    const stirpex::core::CharsetDecoder decoder(set);
    for (int b = 0x80; b < 256; ++b) {
      const std::string text = std::string("a") + static_cast<char>(b);
      EXPECT_EQ(decodeToUtf8(text.data(), text.size(), set), "a" + windows[b]) << "byte " << b;
      EXPECT_EQ(decoder.decode(text.data(), text.size()), "a" + windows[b]) << "byte " << b;
    }
  }
}

// No byte of any set reaches the screen as a control: escape sequences, bells, DEL and the
// C1 controls come out as visible signs.
TEST(Charset, ControlCharactersBecomeVisible) {
  const GedCharset sets[] = {GedCharset::Utf8,    GedCharset::Ansel,    GedCharset::Windows1252,
                             GedCharset::Cp437,   GedCharset::MacRoman, GedCharset::Undeclared};
  auto controlIn = [](const std::string& utf8) {
    for (size_t i = 0; i < utf8.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x20 || c == 0x7F) return true;
      if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) return true;
    }
    return false;
  };
  for (GedCharset set : sets) {
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      EXPECT_FALSE(controlIn(decodeToUtf8(&byte, 1, set))) << "byte " << b << " set " << int(set);
    }
    for (const char* utf8C1 : {"\xC2\x80", "\xC2\x9B" "31m", "\xC2\x9D" "0;x\xC2\x9C"})
      EXPECT_FALSE(controlIn(decodeToUtf8(utf8C1, set))) << utf8C1;
  }
  EXPECT_EQ(decodeToUtf8("John\x1B]0;pwned\x07 /Doe/", GedCharset::Utf8), "John␛]0;pwned␇ /Doe/");
  EXPECT_EQ(decodeToUtf8("\x1B[31mRed\x1B[0m\x7F\t", GedCharset::Windows1252), "␛[31mRed␛[0m␡␉");
  EXPECT_EQ(decodeToUtf8("a\xC2\x9B" "b", GedCharset::Utf8), "a\xEF\xBF\xBD" "b");
  std::string nul("a\0b", 3);
  EXPECT_EQ(decodeToUtf8(nul.data(), nul.size(), GedCharset::Utf8), "a␀b");
}

TEST(Charset, NamesAndHeaderDetection) {
  const struct {
    const char* name;
    GedCharset set;
  } names[] = {{"UTF-8", GedCharset::Utf8},          {"utf8", GedCharset::Utf8},
               {"UNICODE", GedCharset::Utf8},        {"ASCII", GedCharset::Utf8},
               {"ANSI X3.4", GedCharset::Utf8},      {"ansel", GedCharset::Ansel},
               {"ANSI", GedCharset::Windows1252},    {"Windows-1252", GedCharset::Windows1252},
               {"ISO-8859-1", GedCharset::Windows1252}, {"IBMPC", GedCharset::Cp437},
               {"IBM WINDOWS", GedCharset::Cp437},   {"IBM DOS", GedCharset::Cp437},
               {"IBM_DOS  ", GedCharset::Cp437},     {"MACINTOSH", GedCharset::MacRoman},
               {"EBCDIC", GedCharset::Undeclared},   {"", GedCharset::Undeclared}};
  for (const auto& n : names) EXPECT_EQ(charsetFromName(n.name), n.set) << n.name;

  auto detect = [](const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fseek(f, 3, SEEK_SET);
    GedCharset set = detectCharset(f);
    EXPECT_EQ(std::ftell(f), 3);  // position restored
    std::fclose(f);
    return set;
  };
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    std::string e = eol;
    SCOPED_TRACE(e == "\r" ? "CR" : e == "\n" ? "LF" : "CR LF");
    EXPECT_EQ(detect("0 HEAD" + e + "1 SOUR X" + e + "2 VERS 1" + e + "1 CHAR ANSEL" + e + "0 TRLR" + e),
              GedCharset::Ansel);
    EXPECT_EQ(detect("0 HEAD" + e + "1 CHAR UTF-8" + e + "0 TRLR" + e), GedCharset::Utf8);
    EXPECT_EQ(detect("0 HEAD" + e + "1 CHAR MACINTOSH" + e + "0 TRLR" + e), GedCharset::MacRoman);
    // A CHAR line below another tag, or in a later record, is not the header's.
    EXPECT_EQ(detect("0 HEAD" + e + "1 SOUR X" + e + "2 CHAR UTF-8" + e + "0 @I1@ INDI" + e + "1 CHAR ANSEL" + e),
              GedCharset::Undeclared);
    // A UTF-8 byte-order mark means UTF-8 whatever CHAR says.
    EXPECT_EQ(detect("\xEF\xBB\xBF" "0 HEAD" + e + "1 CHAR ANSEL" + e + "0 TRLR" + e), GedCharset::Utf8);
  }
  EXPECT_EQ(detect("0 HEAD\n1 SOUR X\n0 TRLR\n"), GedCharset::Undeclared);
  EXPECT_EQ(detect("\r\n\r\n0 HEAD\r\n1 CHAR IBMPC\r\n0 TRLR\r\n"), GedCharset::Cp437);  // blank lines first
}

TEST(Charset, ColumnsCountSpacingCharacters) {
  std::string s = "Jose\xCC\x81 Mu\xCC\x88ller";  // two combining marks
  EXPECT_EQ(utf8Length(s), 11u);
  EXPECT_EQ(utf8Slice(s, 0, 4), "Jose\xCC\x81");
  EXPECT_EQ(utf8Slice(s, 5, 3), "Mu\xCC\x88l");
  EXPECT_EQ(utf8Slice("Łódź", 1, 10), "ódź");
  EXPECT_EQ(utf8Slice("abc", 3, 2), "");
}

}  // namespace
