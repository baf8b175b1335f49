// The summary window's rows: a click on a column's name lands on that column, and
// each column sorts its rows both ways with ties in tree order.
#include <gtest/gtest.h>

#include "app/summary_window.h"

using namespace stirpex::app;
using stirpex::trees::TreeSummaryRow;

namespace {

TEST(SummaryWindow, EveryHeadingNameIsTheColumnAClickOnItSorts) {
  const char* names[SUMMARY_COLUMNS] = {"TREE", "PEOPLE", "FAMILIES", "GENS", "YEARS", "SURNAMES", "FIRST PERSON"};
  for (int sorted = 0; sorted < SUMMARY_COLUMNS; ++sorted) {
    std::string heading = summaryHeadingText({static_cast<SummaryColumn>(sorted), true});
    for (int c = 0; c < SUMMARY_COLUMNS; ++c) {
      size_t at = heading.find(names[c]);
      ASSERT_NE(at, std::string::npos) << names[c];
      // Byte offsets are display columns up to the marks, which follow the names.
      size_t column = 0;
      for (size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(heading[i]) & 0xC0) != 0x80;
      EXPECT_EQ(summaryColumnAt(static_cast<int>(column)), static_cast<SummaryColumn>(c)) << names[c];
      EXPECT_EQ(summaryColumnAt(static_cast<int>(column + std::string(names[c]).size() - 1)),
                static_cast<SummaryColumn>(c)) << names[c];
    }
  }
}

TreeSummaryRow row(int32_t tree, uint64_t people, uint32_t generations, int firstYear, std::string surname,
                   std::string name) {
  TreeSummaryRow r;
  r.tree = tree;
  r.people = people;
  r.families = people / 2;
  r.generations = generations;
  r.firstYear = r.lastYear = firstYear;
  r.surnames = {surname};
  r.firstXref = "@I" + std::to_string(tree) + "@";
  r.firstName = name;
  return r;
}

std::vector<int32_t> treesOf(const std::vector<TreeSummaryRow>& rows) {
  std::vector<int32_t> out;
  for (const auto& r : rows) out.push_back(r.tree);
  return out;
}

TEST(SummaryWindow, ColumnsSortBothWaysAndTiesKeepTreeOrder) {
  std::vector<TreeSummaryRow> rows = {row(3, 5, 2, 1800, "Berg", "Carl"), row(1, 40, 7, 1650, "Lund", "Anna"),
                                      row(2, 5, 4, 0, "Ahl", "Bo"), row(4, 1, 1, 1900, "Zed", "Dan")};
  struct Case {
    SummaryOrder order;
    std::vector<int32_t> trees;
  } cases[] = {
      {{SummaryColumn::People, true}, {1, 2, 3, 4}},  // 2 and 3 tie: tree order
      {{SummaryColumn::People, false}, {4, 2, 3, 1}},
      {{SummaryColumn::Tree, false}, {1, 2, 3, 4}},
      {{SummaryColumn::Generations, true}, {1, 2, 3, 4}},
      {{SummaryColumn::Years, false}, {1, 3, 4, 2}},  // no year last either way
      {{SummaryColumn::Years, true}, {4, 3, 1, 2}},
      {{SummaryColumn::Surnames, false}, {2, 3, 1, 4}},
      {{SummaryColumn::FirstPerson, true}, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    sortSummaryRows(rows, c.order);
    EXPECT_EQ(treesOf(rows), c.trees) << static_cast<int>(c.order.column) << " " << c.order.descending;
  }
  // A new column starts largest first for numbers, from A for texts and tree numbers; the same
  // column again turns the order round.
  EXPECT_EQ(nextSummaryOrder({SummaryColumn::People, true}, SummaryColumn::Families).descending, true);
  EXPECT_EQ(nextSummaryOrder({SummaryColumn::People, true}, SummaryColumn::Surnames).descending, false);
  EXPECT_EQ(nextSummaryOrder({SummaryColumn::People, true}, SummaryColumn::Tree).descending, false);
  EXPECT_EQ(nextSummaryOrder({SummaryColumn::People, true}, SummaryColumn::People).descending, false);
}

}  // namespace
