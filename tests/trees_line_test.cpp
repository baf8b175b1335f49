// Lines as the family-tree engine reads them: endings, lengths, level-0 test,
// tags, pointers, xref keys and the back-pointer comparison.
#include <cstring>

#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/tree_walk.h"
#include "trees_test_support.h"

using namespace stirpex;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

// Checks reading GEDCOM text at two levels. Tests on this fixture write a small file and read it
// back through TreeInput, which hands out one line, or one piece of a long line, per call. The
// TreeLineFields tests need no file: they pass literal strings to the functions that find the
// level, tag, pointer and xref key in such a line. Expected lines include their endings, since the
// reader leaves these in the buffer.
class TreeLines : public TreesTest {};

TEST_F(TreeLines, ReadLineKeepsEachLinesOwnEnding) {
  // Mixes the three endings in one file. In "1 C\r\r\n" the first CR ends the line and the CR LF
  // after it is an empty line of its own. The last line has no ending at all.
  std::string text = "0 HEAD\r\n1 A\n1 B\r1 C\r\r\n\n" + std::string(2 * TREE_LINE_MAX + 52, 'y') + "\r\n1 Z";
  writeFile("in.ged", text);
  TreeInput input("in.ged");
  ASSERT_TRUE(input.ok());
  char line[TREE_LINE_SIZE];
  std::vector<std::string> got;
  std::vector<uint64_t> starts;
  std::vector<bool> pieces;
  while (true) {
    // Taken before each read, so starts[i] is the offset of got[i], with one more entry for the
    // end of the file. The seek below relies on this pairing.
    starts.push_back(input.tell());
    size_t n = input.readLine(line);
    if (n == 0) break;
    EXPECT_EQ(n, std::strlen(line));
    got.emplace_back(line, n);
    pieces.push_back(input.piece());
  }
  // Only the pieces after the first of the long line continue a physical line.
  EXPECT_EQ(pieces, (std::vector<bool>{false, false, false, false, false, false, false, true,
                                       true, false}));
  // A read holds at most TREE_LINE_MAX characters, so the line of 2 * TREE_LINE_MAX + 52 comes as
  // two full pieces and a rest of 52 that carries the ending.
  std::string piece(TREE_LINE_MAX, 'y');
  EXPECT_EQ(got, (std::vector<std::string>{"0 HEAD\r\n", "1 A\n", "1 B\r", "1 C\r", "\r\n", "\n",
                                           piece, piece, std::string(52, 'y') + "\r\n", "1 Z"}));
  // Going back to any line start reads the same line again.
  input.seek(starts[3]);
  input.readLine(line);
  EXPECT_STREQ(line, "1 C\r");
  EXPECT_TRUE((input.seek(text.size()), input.atEnd()));
}

TEST_F(TreeLines, SkipRecordPartPassesDeeperLinesOnly) {
  writeFile("in.ged", lines({"1 SOUR @S1@", "2 PAGE 1", "", "3 NOTE " + std::string(400, 'n'), "",
                             "1 NAME after", "0 @I2@ INDI"}));
  TreeInput input("in.ged");
  // Called with the SOUR line next, it passes that line and the deeper ones at levels 2 and 3. The
  // empty line between those two goes with them.
  input.skipRecordPart();
  char line[TREE_LINE_SIZE];
  input.readLine(line);
  EXPECT_STREQ(line, "\r\n");  // an empty line before a line of the same level stays
  input.readLine(line);
  EXPECT_STREQ(line, "1 NAME after\r\n");
}

TEST(TreeLineFields, LevelZeroTagsAndPointers) {
  // One line with what each function should find in it. An empty tag differs from nullptr: "0 @I1
  // INDI" has text but no tag that can be read, while a line without a level number has no text.
  struct Case {
    const char* line;
    bool zero;
    const char* tag;      // nullptr: no text
    const char* pointer;  // xrefLine, nullptr for none
  };
  const Case cases[] = {
      {"0 @I1@ INDI\r\n", true, "INDI", nullptr},
      {"1 FAMS @F3@\r\n", false, "FAMS", "@F3@\r\n"},
      {"  1 FAMS @F3@\n", false, "FAMS", "@F3@\n"},   // indented
      {"\t2\tSOUR @S1@\r", false, "SOUR", "@S1@\r"},  // tabs
      {"\xEF\xBB\xBF"
       "0 HEAD\r\n",
       true, "HEAD", nullptr},                                     // byte-order mark
      {"2 DATE @#DJULIAN@ 1 JAN 1700\n", false, "DATE", nullptr},  // calendar escape
      {"1 NOTE @ home\n", false, "NOTE", nullptr},               // text, not a pointer
      {"2 CONT @@me on the forum\n", false, "CONT", nullptr},    // GEDCOM's escaped "@"
      {"1 FAMC @VOID@\r\n", false, "FAMC", nullptr},              // the null pointer
      {"1 NOTE @N1@ and more\n", false, "NOTE", "@N1@ and more\n"},
      {"1 _X  @P1@\n", false, "_X", "@P1@\n"},
      {"1 NAME John /Doe/\n", false, "NAME", nullptr},
      {"\r\n", false, nullptr, nullptr},              // empty line
      {"1FAMS @F1@\n", false, nullptr, nullptr},      // no blank after the level
      {"xxxx @F1@ tail\n", false, nullptr, nullptr},  // no level number
      {"0 @I1 INDI\n", true, "", nullptr},            // xref without its closing "@"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(zeroLine(c.line), c.zero);
    TreeLineFields f = treeLineFields(c.line);
    EXPECT_EQ(f.hasText, c.tag != nullptr);
    if (c.tag) {
      // Built from pointer and length, because the tag is compared by tagLen and not up to a
      // terminator.
      EXPECT_EQ(std::string(f.tag, f.tagLen), c.tag);
      EXPECT_TRUE(isTagInLine(c.line, c.tag));
    }
    const char* pointer = xrefLine(c.line);
    // The result runs from the opening "@" to the end of the line, ending included. The "-" stands
    // for no pointer, as a std::string must not be made from nullptr.
    EXPECT_EQ(pointer ? std::string(pointer) : "-", c.pointer ? c.pointer : "-");
  }
  // A tag must match whole and in the same case: NAMES begins with NAME and still fails.
  EXPECT_FALSE(isTagInLine("1 NAMES x\n", "NAME"));
  EXPECT_FALSE(isTagInLine("1 name x\n", "NAME"));
  EXPECT_STREQ(recordXref("0 @F12@ FAM\r\n"), "@F12@ FAM\r\n");
  EXPECT_EQ(recordXref("0 HEAD\r\n"), nullptr);
}

TEST(TreeLineFields, LinkKindsByTag) {
  EXPECT_EQ(evaluateXrefTag("1 CHIL @I1@\n"), TREE_LINK_CHIL);
  EXPECT_EQ(evaluateXrefTag("1 FAMS @F1@\n"), TREE_LINK_FAMS);
  EXPECT_EQ(evaluateXrefTag("1 FAMC @F1@\n"), TREE_LINK_FAMC);
  EXPECT_EQ(evaluateXrefTag("1 HUSB @I1@\n"), TREE_LINK_HUSB);
  EXPECT_EQ(evaluateXrefTag("1 WIFE @I1@\n"), TREE_LINK_WIFE);
  // ASSO points to a person too, yet counts as no family link; CHILD and wife show that near
  // matches of CHIL and WIFE do not count either.
  for (const char* other : {"1 NOTE @N1@\n", "1 SOUR @S1@\n", "1 SUBM @U1@\n", "1 ASSO @I1@\n",
                            "1 CHILD @I1@\n", "1 wife @I1@\n"})
    EXPECT_EQ(evaluateXrefTag(other), TREE_LINK_OTHER) << other;
}

TEST(TreeLineFields, XrefKeysAndComparison) {
  char key[TREE_LINE_SIZE];
  // Leading blanks, the "@" signs and whatever follows the closing one are dropped, so each
  // spelling gives the key F3.
  for (const char* text : {"@F3@", "F3", "   @F3@ FAM\r\n", "@F3@\r\n"}) {
    stripXref(key, text);
    EXPECT_STREQ(key, "F3") << text;
  }
  // A key longer than the buffer is cut: of the TREE_LINE_MAX + 100 letters, TREE_LINE_MAX stay,
  // and key has room for them.
  std::string longText = "@" + std::string(TREE_LINE_MAX + 100, 'k') + "@";
  stripXref(key, longText.c_str());
  EXPECT_EQ(std::strlen(key), TREE_LINE_MAX);

  EXPECT_TRUE(sameXref("@I1@", "@I1@\r\n"));
  EXPECT_TRUE(sameXref("  @I1@", "@I1@ INDI"));
  // Tried in both orders, since a comparison that stopped at the end of the shorter key would take
  // I1 for I12.
  EXPECT_FALSE(sameXref("@I1@", "@I12@\r\n"));
  EXPECT_FALSE(sameXref("@I12@", "@I1@\r\n"));
  EXPECT_FALSE(sameXref("", "@I1@"));
  EXPECT_FALSE(sameXref("@I1@", nullptr));
  EXPECT_TRUE(emptyXrefKey("  "));
  EXPECT_TRUE(emptyXrefKey("@@"));
  EXPECT_FALSE(emptyXrefKey(" I1"));
}

TEST(TreeLineFields, BadInputEndsTheProgram) {
  char key[TREE_LINE_SIZE];
  // A pointer of blanks leaves no key, which is an error here and not an empty result; thrownText
  // catches it and returns its message.
  EXPECT_EQ(thrownText([&] { stripXref(key, "   "); }), "Bad pointer in stripXref\n");
  EXPECT_EQ(thrownText([] { zeroLine(""); }), "Error: NULL line in zeroLine()\n");
}

}  // namespace
