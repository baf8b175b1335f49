/*
 * Pins down how bytes are classed as blank or digit, how words are found forwards and backwards,
 * and how words and record tags are compared. The finders return pointers into the caller's text,
 * so each table row is copied to a mutable string and the result checked as an offset, -1 standing
 * for null. The comparers are expected to give 0 for a match and 1 otherwise, which says nothing
 * about order.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/node.h"
#include "core/text.h"

using namespace stirpex::core;

namespace {

TEST(TextClasses, SpaceAndDigitOverAllBytes) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c) {
    bool space = c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
    EXPECT_EQ(isSpace(static_cast<unsigned char>(c)), space) << c;
    EXPECT_EQ(isAsciiDigit(static_cast<unsigned char>(c)), c >= '0' && c <= '9') << c;
  }
}

// Offset of the result within s, or -1 for null.
long offsetIn(char* s, const char* result) { return result ? result - s : -1; }

// Leading blanks count as the gap before a word: "  NAME" gives 2, the first word itself, while
// "NAME  " has nothing after its blanks and gives null.
TEST(TextNextWord, FindsTheFollowingWord) {
  struct Case {
    const char* in;
    long offset;
  } cases[] = {{"NAME", -1},     {"NAME John", 5}, {"  NAME", 2}, {"", -1},
               {"NAME  ", -1},   {"A\t\rB", 3},    {"A B C", 2}};
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(offsetIn(s.data(), nextWord(s.data())), c.offset) << '"' << c.in << '"';
  }
  EXPECT_EQ(nextWord(nullptr), nullptr);
}

TEST(TextPrevWord, FindsTheWordBefore) {
  struct Case {
    const char* text;
    long pos;
    long offset;
  } cases[] = {
      {"NAME John", 0, -1},  // in the first word
      {"NAME John", 5, 0},
      {"NAME John", 7, 0},  // inside the second word
      {"  A B", 4, 2},      // leading blanks: past them
      {"  A B", 2, -1},
      {"A B C", 4, 2},
      {"A B C", 3, 2},      // on the blank before C: counts as C's word
      {"A  B", 4, -1},      // on the NUL
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    char* start = s.data();
    EXPECT_EQ(offsetIn(start, prevWord(start + c.pos, start)), c.offset)
        << '"' << c.text << "\" at " << c.pos;
  }
  char s[] = "A B";
  EXPECT_EQ(prevWord(nullptr, s), nullptr);
  EXPECT_EQ(prevWord(s + 2, nullptr), nullptr);
}

// Swapping "NAM" and "NAME" still gives 1, so the result cannot be used for sorting. Two empty
// texts match, but null matches nothing, not even null.
TEST(TextWordCmp, ComparesFirstWordsOnly) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"", "", 0},           {"", "X", 1},          {"X", "", 1},
      {" X", "X", 1},        {"NAM", "NAME", 1},    {"NAME", "NAM", 1},
      {"NAME", "NAME John", 0}, {"NAME\tx", "NAME y", 0}, {"name", "NAME", 1},
      {"HUSB", "HUSB", 0},   {"\xe9", "\xe9", 0},   {"\xe9t", "\xe9s", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compareWords(c.a, c.b), c.result) << '"' << c.a << "\" vs \"" << c.b << '"';
  EXPECT_EQ(compareWords(nullptr, "X"), 1);
  EXPECT_EQ(compareWords("X", nullptr), 1);
  EXPECT_EQ(compareWords(nullptr, nullptr), 1);
}

TEST(TextTagCmp, ComparesTagsPastCrossReferences) {
  char a[] = "@F1@ FAM", b[] = "FAM x", c[] = "FAMS @F1@";
  GedNode na{a, nullptr, nullptr, nullptr}, nb{b, nullptr, nullptr, nullptr}, nc{c, nullptr, nullptr, nullptr};
  // The leading @F1@ is skipped, leaving FAM against FAM; the x after it plays no part.
  EXPECT_EQ(compareTags(&na, &nb), 0);
  EXPECT_EQ(compareTags(&na, &nc), 1);
  EXPECT_EQ(compareTags(&na, nullptr), 1);
}

}  // namespace
