// Dates as the engine reads them: the year a list shows and the latest day a
// date can stand for.
#include <gtest/gtest.h>

#include "trees/ged_date.h"

using namespace stirpex::trees;

namespace {

// The cases fix what counts as a year: 12 is passed over as too short and 12345 as too long, while
// 850 counts. Text in parentheses drops out and its neighbours join, so 18(then)50 gives 1850;
// 185O ends in a letter and gives none.
TEST(GedDate, YearShownIsTheFirstYearWritten) {
  struct Case {
    const char* value;
    const char* year;
  } cases[] = {
      {"12 MAR 1850", "1850"},     {"ABT 1850", "1850"},        {"BET 1850 AND 1860", "1850"},
      {"1750/51", "1750"},         {"@#DJULIAN@ 1700", "1700"}, {"(born in the war)", ""},
      {"INT 1901 (about then)", "1901"}, {"12 MAR", ""},        {"", ""},
      {"850", "850"},              {"18(then)50", "1850"},      {"1850@#DJULIAN@ 1700", "1850"},
      {"ABT 12345 1850", "1850"},  {"1850/ab", "1850"},          {"12 MAR 185O", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dateYear(c.value), c.year) << c.value;
}

// A missing day or month is filled with the last one possible: FEB 1900 ends on the 28th, as 1900
// is no leap year, and FEB 2000 on the 29th. Ranges take their later end; AFT and a lone FROM have
// none.
TEST(GedDate, LatestDayADateCanStandFor) {
  struct Case {
    const char* value;
    bool known;
    GedDay day;
  } cases[] = {
      {"12 MAR 1850", true, {1850, 3, 12}},
      {"MAR 1850", true, {1850, 3, 31}},
      {"FEB 1900", true, {1900, 2, 28}},
      {"FEB 2000", true, {2000, 2, 29}},
      {"1850", true, {1850, 12, 31}},
      {"BET 1900 AND 1920", true, {1920, 12, 31}},
      {"FROM 1 JAN 1900 TO 5 MAY 1905", true, {1905, 5, 5}},
      {"BEF 1900", true, {1900, 12, 31}},
      {"ABT 1880", true, {1880, 12, 31}},
      {"AFT 1800", false, {}},
      {"FROM 1800", false, {}},
      {"44 B.C.", true, {-44, 12, 31}},
      {"unknown", false, {}},
  };
  for (const auto& c : cases) {
    std::optional<GedDay> got = latestDate(c.value);
    // ASSERT leaves the test on a mismatch, so the value below is read only when there is one.
    ASSERT_EQ(got.has_value(), c.known) << c.value;
    if (c.known) {
      EXPECT_EQ(*got, c.day) << c.value;
    }
  }
}

// 2024 less 110 is 1914, no leap year, so 29 February becomes the 28th.
TEST(GedDate, YearsBeforeKeepsTheDayOrTakesTheLastOfFebruary) {
  EXPECT_EQ(dayYearsBefore({2025, 6, 1}, 110), (GedDay{1915, 6, 1}));
  EXPECT_EQ(dayYearsBefore({2024, 2, 29}, 110), (GedDay{1914, 2, 28}));
}

}  // namespace
