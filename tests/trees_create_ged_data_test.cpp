// The checks of the "Create GEDCOM file" record and its validation loop.
#include "trees/create_ged_data.h"
#include "trees_test_support.h"

namespace {

using namespace trees_test;

class CreateGed : public TreesTest {};

TEST_F(CreateGed, DefaultsOfBothCommands) {
  CreateGedData data;
  createGedSplitDefaults(data);
  EXPECT_STREQ(data.xref, "");
  EXPECT_EQ(data.direction, CREATE_GED_ALL);
  EXPECT_EQ(data.spouses, CREATE_GED_ALL_SPOUSES);
  EXPECT_STREQ(data.fileName, "Tree.ged");
  EXPECT_STREQ(data.generations, "50");
  EXPECT_STREQ(data.comments, "Not included yet");
  // Applied on top of the split defaults, in the same record; the forced form below then changes
  // the xref once more.
  createGedSplitAllDefaults(data);
  EXPECT_STREQ(data.xref, "All");
  EXPECT_STREQ(data.fileName, "Computer Generated");
  createGedForceSplitAll(data);
  EXPECT_STREQ(data.xref, "All Trees");
}

// One validation reports every bad field, not just the first: xref, then generations, then file
// name. The first bad field follows the same order, so an empty xref wins over a generations value
// of 0.
TEST_F(CreateGed, ChecksInOrderWithTheirWarnings) {
  using F = CreateGedField;
  struct Case {
    const char* xref;
    const char* generations;
    const char* fileName;
    std::vector<std::string> warnings;
    CreateGedField firstBad;  // where the dialog puts the focus when it comes back
  };
  // The generations text is read as a leading number, so " 7x" passes as 7, while "abc" and ""
  // give 0 and are refused. Negative values pass, since only 0 is bad. 65536 is refused too,
  // because its low 16 bits are 0.
  const Case cases[] = {
      {"I12", "50", "a.ged", {}, F::None},
      {"@I12@", "-3", "a.ged", {}, F::None},
      {"I1", " 7x", "a.ged", {}, F::None},
      {"I1", "0", "a.ged", {"Bad \"Number of Generations\" Field: 0"}, F::Generations},
      {"I1", "", "a.ged", {"Bad \"Number of Generations\" Field: "}, F::Generations},
      {"I1", "abc", "a.ged", {"Bad \"Number of Generations\" Field: abc"}, F::Generations},
      {"I1", "65536", "a.ged", {"Bad \"Number of Generations\" Field: 65536"}, F::Generations},
      {"", "50", "a.ged", {"Bad Cross Reference Field"}, F::Xref},
      {"I1", "50", "", {"Missing FileName"}, F::FileName},
      {"I1", "0", "", {"Bad \"Number of Generations\" Field: 0", "Missing FileName"}, F::Generations},
      {"",
       "0",
       "",
       {"Bad Cross Reference Field", "Bad \"Number of Generations\" Field: 0", "Missing FileName"},
       F::Xref},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xref) + "|" + c.generations + "|" + c.fileName);
    CreateGedData data;
    createGedSplitDefaults(data);
    std::snprintf(data.xref, sizeof data.xref, "%s", c.xref);
    std::snprintf(data.generations, sizeof data.generations, "%s", c.generations);
    std::snprintf(data.fileName, sizeof data.fileName, "%s", c.fileName);
    // Notices pile up across the cases of this loop, so they are emptied before each exact
    // comparison.
    screen.notices.clear();
    EXPECT_EQ(validateCreateGedData(data), c.warnings.empty());
    EXPECT_EQ(screen.notices, c.warnings);
    EXPECT_EQ(createGedFirstBadField(data), c.firstBad);
  }
  // The result wraps to a signed 16-bit value: 65537 - 65536 = 1 and 40000 - 65536 = -25536.
  EXPECT_EQ(createGedGenerations("65537"), 1);
  EXPECT_EQ(createGedGenerations("40000"), -25536);
}

// The record starts with two faults, an empty xref and generations "0", and the callback stands
// for the dialog, mending one of them per round.
TEST_F(CreateGed, LoopShowsTheDialogAgainUntilValidOrCancelled) {
  CreateGedData data;
  createGedSplitDefaults(data);
  std::snprintf(data.generations, sizeof data.generations, "0");
  std::snprintf(data.comments, sizeof data.comments, "typed by the user");
  int rounds = 0;
  bool ok = validateCreateGedData(data, [&](CreateGedData& d) {
    // The comments field is already back to its fixed text when the dialog opens, whatever was
    // typed before.
    EXPECT_STREQ(d.comments, "Not included yet");
    std::snprintf(d.comments, sizeof d.comments, "typed again");
    if (++rounds == 1) std::snprintf(d.xref, sizeof d.xref, "I1");
    if (rounds == 2) std::snprintf(d.generations, sizeof d.generations, "3");
    return true;
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(rounds, 2);
  EXPECT_STREQ(data.comments, "Not included yet");
  // The first check warns twice, the second once about the generations, and the third passes: 2 +
  // 1 + 0 = 3.
  EXPECT_EQ(screen.notices.size(), 3u);

  // The xref and generations are valid by now, so the empty file name alone brings the dialog up;
  // its false result cancels and ends the loop.
  std::snprintf(data.fileName, sizeof data.fileName, "%s", "");
  EXPECT_FALSE(validateCreateGedData(data, [](CreateGedData&) { return false; }));
}

}  // namespace
