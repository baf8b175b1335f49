// Text as the windows draw it: cut and placed by display columns, characters the
// locale cannot write shown as "?", and the list of trees aligned by the columns its
// names take.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/VFileViewer.h"
#include "toolkit/screen_text.h"
#include "trees/report_format.h"

using namespace stirpex::core;
using namespace stirpex::trees;
using namespace stirpex::toolkit;
using namespace stirpex::app;

namespace {

std::string narrow(const finalcut::FString& text) { return text.toString(); }

class ScreenTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(ScreenTextTest, TextIsCutAndPaddedByDisplayColumns) {
  struct Case {
    const char* text;
    int first, width;
    const char* shown;
  };
  const Case cases[] = {
      {"0 HEAD", 0, 10, "0 HEAD    "},
      {"0 HEAD", 2, 3, "HEA"},
      {"0 HEAD", 9, 3, "   "},
      {"Sch\u00e4fer", 2, 4, "h\u00e4fe"},  // one column for the two bytes of ä
      // A wide character takes two columns and is never half drawn.
      {"a\u738bb", 0, 2, "a "},
      {"a\u738bb", 0, 3, "a\u738b"},
      {"a\u738bb", 1, 3, "\u738bb"},
      {"a\u738bb", 2, 2, " b"},  // its right half at the left edge: a blank
      {"\u738b\u5c0f\u660e", 1, 4, " \u5c0f "},
      // A combining mark shows on its letter and takes no column of its own.
      {"Zoe\u0308 /X/", 2, 3, "e\u0308 /"},
      {"Zoe\u0308 /X/", 3, 2, " /"},  // the mark of a letter left of the view is not drawn
      // Bytes no printing character stands for come out as "?".
      {"a\x01" "b", 0, 3, "a?b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(narrow(screenColumns(c.text, c.first, c.width)), c.shown) << c.text << " " << c.first;
    EXPECT_EQ(textScreenWidth(narrow(screenColumns(c.text, c.first, c.width))), c.width) << c.text;
  }
  EXPECT_EQ(textScreenWidth("\u738b\u5c0f\u660e /Wang/"), 13);
  EXPECT_EQ(textScreenWidth("Zoe\u0308"), 3);
}

TEST_F(ScreenTextTest, ALocaleThatIsNotUtf8ShowsWhatItCannotWriteAsQuestionMarks) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(narrow(screenText("Anna Maria /Sch\u00e4fer/")), "Anna Maria /Sch?fer/");
  EXPECT_EQ(narrow(screenColumns("\u738b /Wang/", 0, 12)), "? /Wang/    ");
  EXPECT_FALSE(screenShows(U'\u2014'));
  EXPECT_TRUE(screenShows(U'-'));
}

TEST_F(ScreenTextTest, TheListOfTreesIsAlignedByTheColumnsItsNamesTake) {
  // Lines as the report holds them: fields right-aligned and cut by bytes.
  auto reportLine = [](const char* tree, const char* xref, const char* name) {
    std::string line = stirpex::trees::reportLine(tree, xref, name);
    return line.substr(0, line.size() - 2);
  };
  const std::string plain = treeListLine(reportLine("1", "I4", "Karl /Weber/"), GedCharset::Utf8);
  const int end = textScreenWidth(plain);
  EXPECT_EQ(end, static_cast<int>(REPORT_EOL_AT));
  for (const char* name : {"Zo\u00eb /\u0160imkov\u00e1/", "Wang /\u738b\u5c0f\u660e/", "\u674e /\u674e/"}) {
    const std::string shown = treeListLine(reportLine("1", "I1", name), GedCharset::Utf8);
    EXPECT_EQ(textScreenWidth(shown), end) << name;
    EXPECT_EQ(shown.substr(shown.size() - std::string(name).size()), name);
  }
  // A name cut inside a character by the report's byte width loses that character only,
  // also in a file that declares no set.
  const std::string cjk = "\u4f50\u85e4\u82b1\u5b50\u4e2d\u6751\u7f8e\u54b2\u5c71\u672c\u967d\u83dc";
  for (GedCharset set : {GedCharset::Utf8, GedCharset::Undeclared}) {
    const std::string cut = treeListLine(reportLine("2", "I5", cjk.c_str()), set);
    EXPECT_EQ(cut.substr(cut.size() - 33), cjk.substr(0, 33));  // eleven whole characters
    EXPECT_EQ(textScreenWidth(cut), end);
  }
  // A Windows-1252 report keeps its last letter; other lines stand as they are.
  const std::string latin1 = treeListLine(reportLine("3", "I6", "Ren\xc9"), GedCharset::Windows1252);
  EXPECT_EQ(latin1.substr(latin1.size() - 5), "Ren\u00c9");
  EXPECT_EQ(treeListLine("Names of New GEDCOM Files", GedCharset::Utf8), "Names of New GEDCOM Files");
}

}  // namespace
