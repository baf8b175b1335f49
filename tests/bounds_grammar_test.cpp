// Fixed limits of the record view, each tried at, one under and one over its
// size: the 26-byte keyword field (24 characters), the 35-entry action table, the
// 100-character text of a view, and the 41 by 23 Record View grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/node.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"

namespace {

using namespace stirpex::core;
using namespace stirpex::grammar;

Next noop(RenderContext&, GedNode*, char*) { return Next::GoOn; }
Next other(RenderContext&, GedNode*, char*) { return Next::Stop; }

// Keywords of 24 characters fit the field with room for the NUL; 25 and more are refused.
TEST(ViewBounds, KeywordLengthAroundTwentyFour) {
  struct Row {
    size_t length;
    Registered result;
  };
  for (Row row : {Row{23, Registered::Added}, Row{24, Registered::Added}, Row{25, Registered::KeywordTooLong},
                  Row{26, Registered::KeywordTooLong}, Row{500, Registered::KeywordTooLong}}) {
    SCOPED_TRACE(row.length);
    std::string keyword(row.length, static_cast<char>('a' + row.length % 26));
    ActionTable table;
    EXPECT_EQ(table.add(keyword, noop), row.result);
    EXPECT_EQ(table.size(), row.result == Registered::Added ? 1 : 0);
    EXPECT_EQ(table.find((keyword + " a1 b2").c_str()), row.result == Registered::Added ? noop : nullptr);
  }
}

// The table holds 35 entries; the 36th is refused and lookups still work.
TEST(ViewBounds, ActionTableFullAtThirtyFive) {
  ActionTable table;
  for (int i = 0; i < GRAMMAR_MAX_KEYWORDS - 1; ++i) ASSERT_EQ(table.add("kw" + std::to_string(i), noop), Registered::Added);
  ASSERT_EQ(table.add("kw34", other), Registered::Added);
  EXPECT_EQ(table.size(), 35);
  EXPECT_EQ(table.add("onemore", other), Registered::TableFull);
  EXPECT_EQ(table.size(), 35);
  EXPECT_EQ(table.find("kw34 rest"), other);
  EXPECT_EQ(table.find("onemore"), nullptr);
  EXPECT_EQ(table.find(std::string(1000, 'k').c_str()), nullptr);
}

class ViewTextBounds : public ::testing::Test {
 protected:
  stirpex::core::Arena arena_{5000};
};

// The text of a label or field is cut to 100 bytes, whether it comes from t or from v.
TEST_F(ViewTextBounds, TextCutAtOneHundred) {
  for (size_t length : {99u, 100u, 101u, 102u, 4000u}) {
    SCOPED_TRACE(length);
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
    const size_t kept = length < GRAMMAR_TEXT_MAX ? length : GRAMMAR_TEXT_MAX;

    std::string args = "label a1 b1 c40 d2 t" + text;
    EXPECT_EQ(parseViewArgs(nullptr, args.c_str()).text, text.substr(0, kept));

    std::string line = "NOTE " + text;
    GedNode* node = newNodeCopy(arena_, line.c_str(), nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(parseViewArgs(node, "field a10 b1 c40 d2 v").text, text.substr(0, kept));
  }
}

// Numbers beyond 16 bits, signs and missing digits in the view letters are taken, not overrun.
TEST_F(ViewTextBounds, ExtremeViewNumbers) {
  ViewArgs v = parseViewArgs(nullptr, "label a-32768 b99999999999999999999 c d+7 o300");
  EXPECT_EQ(v.left, -32768);
  EXPECT_EQ(v.right, 0);
  EXPECT_EQ(v.bottom, 7);
  EXPECT_EQ(v.text, " ");
}

// Views at, inside and beyond every edge of the 41 by 23 grid stay within it.
TEST(ViewBounds, GridEdges) {
  struct Row {
    int left, top, right, bottom;
  };
  const std::string text(1000, 'x');
  const std::string wide = "\xC3\xA9\xE2\x82\xAC";  // two characters of two and three bytes
  for (Row r : {Row{0, 0, 41, 23}, Row{40, 22, 41, 23}, Row{41, 23, 42, 24}, Row{-1, -1, 0, 0},
                Row{-5, -5, 100, 100}, Row{10, 5, 10, 5}, Row{20, 10, 5, 2},
                Row{-300, -300, 300, 300}}) {
    SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                 std::to_string(r.right) + "," + std::to_string(r.bottom));
    GrammarGrid grid;
    grid.addLabel(r.left, r.top, r.right, r.bottom, text, false);
    grid.addField(r.left, r.top, r.right, r.bottom, text + wide, 2000);
    grid.addLabel(r.left, r.top, r.right, r.bottom, wide + text, true);
    std::vector<std::string> rows = grid.rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(RECORD_VIEW_HEIGHT));
    for (const std::string& row : rows) EXPECT_LE(row.size(), RECORD_VIEW_WIDTH * 3u);
  }
  GrammarGrid corner;
  corner.addLabel(39, 22, 41, 23, "abc", false);
  EXPECT_EQ(corner.rows()[22], std::string(39, ' ') + "ab");
}

// The widest rectangle a grammar line can ask for ("label a-32768 b-32768 c32767 d32767")
// covers the whole grid and hides what was drawn there; its text starts far off the grid
// and shows nowhere. Huge rectangles with a corner on the grid show their text from that
// corner, cut at the grid's edge.
TEST(ViewBounds, GridWidestRectangle) {
  GrammarGrid grid;
  grid.addLabel(0, 0, 41, 23, "under the widest label", false);
  grid.addField(2, 5, 20, 6, "a field", 100);
  grid.addLabel(-32768, -32768, 32767, 32767, "x", false);
  EXPECT_EQ(grid.rows(), std::vector<std::string>(RECORD_VIEW_HEIGHT, ""));
  grid.addField(-32768, 0, 32767, 1, "y", 2);  // its text one cell right of its far left end
  EXPECT_EQ(grid.rows(), std::vector<std::string>(RECORD_VIEW_HEIGHT, ""));

  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  grid.addField(-1, 2, 32767, 32767, letters, 100);                // from column 0
  grid.addLabel(30, 22, 32767, 32767, "Zoë Müller wrote", false);  // last row, from column 30
  std::vector<std::string> want(RECORD_VIEW_HEIGHT, "");
  want[2] = letters.substr(0, RECORD_VIEW_WIDTH);
  want[22] = std::string(30, ' ') + "Zoë Müller";  // 11 cells, the last one a blank
  EXPECT_EQ(grid.rows(), want);
}

// Wrapping into degenerate or huge boxes neither loops nor overruns.
TEST(ViewBounds, WrapDegenerateBoxes) {
  EXPECT_TRUE(wrapText("abc", 0, 5).empty());
  EXPECT_TRUE(wrapText("abc", 5, 0).empty());
  EXPECT_TRUE(wrapText("abc", -3, -3).empty());
  std::vector<std::string> one = wrapText("abcdef", 1, 100);
  EXPECT_EQ(one.size(), 6u);
  std::vector<std::string> word = wrapText(std::string(250, 'w'), 41, 23);
  ASSERT_EQ(word.size(), 7u);
  EXPECT_EQ(word.back(), std::string(4, 'w'));
  EXPECT_EQ(wrapText("a b", 32767, 32767).size(), 1u);
}

}  // namespace
