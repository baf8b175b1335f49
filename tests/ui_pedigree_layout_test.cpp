// The pedigree chart laid out on cells: how many generations fit, boxes and
// connectors, wide names by display columns, ASCII where the locale has no
// box-drawing characters, and the rows of relatives below it.
#include "app/pedigree_layout.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/arena.h"
#include "index/ged_file.h"
#include "support/test_support.h"
#include "toolkit/screen_text.h"

using namespace stirpex::app;
using namespace stirpex::trees;

namespace {

class PedigreeLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // The fixture family of five generations charted from Karl (I1).
  static PedigreeChart family(int generations) {
    stirpex::index::GedFile document(STIRPEX_TEST_FIXTURES "/trees/pedigree.ged");
    stirpex::core::Arena arena(PEDIGREE_ARENA_BLOCK);
    return pedigreeChart(document, arena, "I1", generations, recordingReporter());
  }
  static std::vector<std::string> rows(const ChartPicture& picture) {
    std::vector<std::string> out;
    for (size_t y = 0; y < picture.rows.size(); ++y) out.push_back(picture.rowText(y));
    return out;
  }
  // The row holding text, or -1.
  static int rowOf(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t y = 0; y < rows.size(); ++y)
      if (rows[y].find(text) != std::string::npos) return static_cast<int>(y);
    return -1;
  }
};

TEST_F(PedigreeLayoutTest, MoreGenerationsFitALargerWindowAndFullBoxesWhereTheRowsAllow) {
  struct Case {
    int width, height, generations;
    bool compact;
  };
  for (Case c : {Case{78, 17, 4, true},    // 80 by 25: fifteen boxes
                 Case{130, 36, 5, true},   // 132 by 43: thirty-one
                 Case{78, 34, 4, false},   // room for boxes of four rows
                 Case{78, 8, 3, true},     // a short window
                 Case{40, 17, 2, false},   // a narrow one
                 Case{20, 3, 1, true}}) {  // hardly any room: the person alone
    ChartFit fit = fitPedigree(c.width, c.height);
    EXPECT_EQ(fit.generations, c.generations) << c.width << "x" << c.height;
    EXPECT_EQ(fit.compact, c.compact) << c.width << "x" << c.height;
    // Every column of boxes fits across.
    EXPECT_LE(fit.generations * fit.boxWidth + 3 * (fit.generations - 1), c.width) << c.width << "x" << c.height;
  }
}

TEST_F(PedigreeLayoutTest, BoxesStandByGenerationWithEmptyOnesForUnknownParentsOnly) {
  const ChartFit fit = fitPedigree(78, 17);
  const ChartPicture picture = drawPedigree(family(fit.generations), fit, 78, 17, 0, false);
  const std::vector<std::string> text = rows(picture);
  // Every row is exactly the width, the CJK name's row too (its characters take two cells).
  for (const std::string& row : text) EXPECT_EQ(stirpex::toolkit::textScreenWidth(row), 78) << row;
  const int cjk = rowOf(text, "秀英 王");
  ASSERT_GE(cjk, 0);
  // The person in the middle on the left, in the double frame of the selected box.
  const int karl = rowOf(text, "Karl Weber");
  EXPECT_EQ(text[static_cast<size_t>(karl)].rfind("╔Karl Weber", 0), 0u) << text[static_cast<size_t>(karl)];
  EXPECT_NE(text[static_cast<size_t>(karl) + 1].find("╚1860-1930"), std::string::npos);
  // Father above, mother below, each generation further right; the connectors join them.
  const int johann = rowOf(text, "Johann Weber"), anna = rowOf(text, "Anna Maria Sch");
  EXPECT_LT(johann, karl);
  EXPECT_GT(anna, karl);
  EXPECT_GT(text[static_cast<size_t>(johann)].find("Johann"), text[static_cast<size_t>(karl)].find("Karl"));
  EXPECT_NE(text[static_cast<size_t>(karl)].find("╦─┤"), std::string::npos) << text[static_cast<size_t>(karl)];
  const auto& karlCells = picture.rows[static_cast<size_t>(karl)];
  const size_t upright = static_cast<size_t>(
      std::find_if(karlCells.begin(), karlCells.end(), [](const ChartCell& c) { return c.text == "┤"; }) - karlCells.begin());
  for (int y = johann + 1; y < anna; ++y)
    EXPECT_EQ(picture.rows[static_cast<size_t>(y)][upright].text, y == karl ? "┤" : "│") << text[static_cast<size_t>(y)];
  // A name longer than its box is cut inside it; the years of one with only a death.
  EXPECT_GE(rowOf(text, "┬Margarethe Köhl┬"), 0);
  EXPECT_GE(rowOf(text, "└-1860─"), 0);
  // Boxes: 7 known ancestors and the person, 3 empty boxes for parents the file does not name
  // (Anna's mother, Heinrich's father and mother), none above an empty box.
  std::vector<int> drawn;
  for (const auto& row : picture.rows)
    for (const ChartCell& cell : row)
      if (cell.box >= 0 && std::find(drawn.begin(), drawn.end(), cell.box) == drawn.end()) drawn.push_back(cell.box);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(PedigreeLayoutTest, FullBoxesHoldNameAndYearsOnRowsOfTheirOwn) {
  const ChartFit fit = fitPedigree(78, 34);
  ASSERT_FALSE(fit.compact);
  const std::vector<std::string> text = rows(drawPedigree(family(fit.generations), fit, 78, 34, 2, false));
  // The selected mother, her connector meeting her double frame.
  const int anna = rowOf(text, "└─╣Anna Maria Schä╠─┤");
  ASSERT_GT(anna, 0);
  EXPECT_NE(text[static_cast<size_t>(anna) - 1].find("╔═"), std::string::npos);
  EXPECT_NE(text[static_cast<size_t>(anna) + 1].find("║1835-1905"), std::string::npos);
  EXPECT_NE(text[static_cast<size_t>(anna) + 2].find("╚═"), std::string::npos);
  EXPECT_GE(rowOf(text, "│Karl Weber     ├─┤"), 0);
}

TEST_F(PedigreeLayoutTest, WithoutBoxDrawingCharactersTheChartIsAsciiOfTheSameShape) {
  const ChartFit fit = fitPedigree(78, 17);
  const PedigreeChart chart = family(fit.generations);
  const std::vector<std::string> lines = rows(drawPedigree(chart, fit, 78, 17, 0, false));
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const std::vector<std::string> ascii = rows(drawPedigree(chart, fit, 78, 17, 0, true));
  ASSERT_EQ(ascii.size(), lines.size());
  // Only the names keep letters beyond ASCII, which the screen shows as "?", one cell each.
  for (size_t y = 0; y < ascii.size(); ++y) {
    std::string shown = stirpex::toolkit::screenText(ascii[y]).toString();
    EXPECT_EQ(shown.size(), 78u) << ascii[y];
    EXPECT_EQ(shown.find_first_not_of(" +-|=#?()0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos) << shown;
  }
  EXPECT_EQ(ascii[static_cast<size_t>(rowOf(ascii, "Karl Weber"))].rfind("#Karl Weber=====#-+", 0), 0u);
  EXPECT_GE(rowOf(ascii, "+-+秀英 王------"), 0) << "each CJK character in one cell";
}

TEST_F(PedigreeLayoutTest, RelativesRowMarksTheSelectedOneAndKeepsItInView) {
  std::vector<PedigreePerson> children;
  for (int i = 1; i <= 6; ++i) children.push_back({"I" + std::to_string(i), "Child Number" + std::to_string(i), "1900", ""});
  RelativesRow none = relativesRow("Children: ", children, -1, 60);
  EXPECT_EQ(none.text.rfind("Children:  Child Number1 (1900-)  Child Number2", 0), 0u) << none.text;
  EXPECT_EQ(stirpex::toolkit::textScreenWidth(none.text), 60) << none.text;
  EXPECT_EQ(none.text.back(), '>') << "more people beyond the end";
  EXPECT_EQ(none.columns[0], 10);
  RelativesRow second = relativesRow("Children: ", children, 1, 60);
  EXPECT_NE(second.text.find(" [Child Number2 (1900-)] "), std::string::npos) << second.text;
  EXPECT_EQ(second.text.size(), none.text.size()) << "marking moves nothing";
  // The last one selected: those before it give way, and "<" says so.
  RelativesRow last = relativesRow("Children: ", children, 5, 60);
  EXPECT_EQ(last.text.rfind("Children: <", 0), 0u) << last.text;
  EXPECT_EQ(last.columns[0], -1);
  const int end = last.columns[5] + stirpex::toolkit::textScreenWidth("[Child Number6 (1900-)]");
  EXPECT_LE(end, 60) << last.text;
  EXPECT_EQ(relativeText({"I9", "No Dates", "", ""}), "No Dates");
}

}  // namespace
