// The "Create GEDCOM file" dialog's record: its defaults, its checks and their loop, and the
// requests it becomes.
#include "app/create_ged_data.h"
#include "trees_test_support.h"

namespace {

using namespace trees_test;
using namespace stirpex::trees;
using namespace stirpex::app;

// Follows the dialog's record from a split request through its checks and back into requests. The
// fixture adds nothing to TreesTest but lends each test the recording reporter `screen`, whose
// notices collect the warnings that validation raises. Each test builds its own record with
// createGedDataOf, changes some fields and then validates or converts it, so the tests can run in
// any order.
class CreateGed : public TreesTest {};

TEST_F(CreateGed, DefaultsOfBothCommands) {
  SplitRequest defaults;
  defaults.start = "I7";
  CreateGedData data = createGedDataOf(defaults);
  EXPECT_EQ(data.xref, "I7");
  EXPECT_EQ(data.direction, Direction::All);
  EXPECT_EQ(data.spouses, Spouses::All);
  EXPECT_EQ(data.fileName, "Tree.ged");
  EXPECT_EQ(data.generations, "50");
  EXPECT_EQ(data.comments, "Not included yet");
  EXPECT_EQ(data.living, Living::Keep);
  EXPECT_EQ(data.details, stirpex::trees::Details::All);
  data = createGedSplitAllDefaults();
  EXPECT_EQ(data.xref, "All");
  EXPECT_EQ(data.fileName, "Computer Generated");
  EXPECT_EQ(data.generations, "All");  // each tree whole
  // Changes the record in place: the xref goes from "All" to "All Trees".
  createGedForceSplitAll(data);
  EXPECT_EQ(data.xref, "All Trees");
}

TEST_F(CreateGed, ChecksInOrderWithTheirWarnings) {
  using F = CreateGedField;
  struct Case {
    const char* xref;
    const char* generations;
    const char* fileName;
    std::vector<std::string> warnings;
    CreateGedField firstBad;  // where the dialog puts the focus when it comes back
  };
  const std::string bad = "Bad \"Number of Generations\" Field: ";
  // Generations pass as a positive number or as "All" in either case shown. Zero, a minus sign,
  // trailing letters, an empty field and digits too many for an integer each give one warning that
  // quotes the text as typed. Bad fields warn in the order xref, generations, file name.
  const Case cases[] = {
      {"I12", "50", "a.ged", {}, F::None},
      {"@I12@", "40000", "a.ged", {}, F::None},
      {"I12", "All", "a.ged", {}, F::None},
      {"I12", "all", "a.ged", {}, F::None},
      {"I1", "Alle", "a.ged", {bad + "Alle"}, F::Generations},
      {"I1", "0", "a.ged", {bad + "0"}, F::Generations},
      {"I1", "-3", "a.ged", {bad + "-3"}, F::Generations},
      {"I1", " 7x", "a.ged", {bad + " 7x"}, F::Generations},
      {"I1", "", "a.ged", {bad}, F::Generations},
      {"I1", "99999999999999999999", "a.ged", {bad + "99999999999999999999"}, F::Generations},
      {"", "50", "a.ged", {"Bad Cross Reference Field"}, F::Xref},
      {"I1", "50", "", {"Missing FileName"}, F::FileName},
      {"I1", "0", "", {bad + "0", "Missing FileName"}, F::Generations},
      {"", "0", "", {"Bad Cross Reference Field", bad + "0", "Missing FileName"}, F::Xref},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xref) + "|" + c.generations + "|" + c.fileName);
    CreateGedData data = createGedDataOf(SplitRequest{});
    data.xref = c.xref;
    data.generations = c.generations;
    data.fileName = c.fileName;
    // The reporter outlives each row, so warnings left from the row before would break the
    // comparison.
    screen.notices.clear();
    // Without a callback to show the dialog, a bad record gets one pass of checks and false.
    EXPECT_EQ(validateCreateGedData(data, screen), c.warnings.empty());
    EXPECT_EQ(screen.notices, c.warnings);
    EXPECT_EQ(createGedFirstBadField(data), c.firstBad);
  }
}

TEST_F(CreateGed, LoopShowsTheDialogAgainUntilValidOrCancelled) {
  CreateGedData data = createGedDataOf(SplitRequest{});
  data.generations = "0";
  data.comments = "typed by the user";
  int rounds = 0;
  // The callback runs after each failed check and edits the record itself; true asks for another
  // check. Mending one field per round forces a second round.
  bool ok = validateCreateGedData(data, screen, [&](CreateGedData& d) {
    EXPECT_EQ(d.comments, "Not included yet");
    d.comments = "typed again";
    if (++rounds == 1) d.xref = "I1";
    if (rounds == 2) d.generations = "3";
    return true;
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(data.comments, "Not included yet");
  // The first check warns of xref and generations, the second of generations alone, the third of
  // nothing: 2 + 1 + 0 = 3.
  EXPECT_EQ(screen.notices.size(), 3u);

  // The loop left the record valid, so the file name alone fails here, and a callback returning
  // false ends the loop with false.
  data.fileName = "";
  EXPECT_FALSE(validateCreateGedData(data, screen, [](CreateGedData&) { return false; }));
}

// What the user typed reaches the engine whole: no field is cut to a size of its own.
TEST_F(CreateGed, RequestsCarryEveryFieldWhole) {
  CreateGedData data = createGedDataOf(SplitRequest{});
  // The @ signs count as part of the field and reach the request unstripped.
  data.xref = "@" + std::string(200, 'X') + "@";
  data.fileName = std::string(150, 'd') + "/" + std::string(150, 'f') + ".ged";
  data.generations = "16384";
  data.direction = Direction::Ancestors;
  data.spouses = Spouses::Direct;
  data.living = Living::Omit;
  data.details = stirpex::trees::Details::Minimal;
  SplitRequest split = splitRequestOf(data);
  EXPECT_EQ(split.start, data.xref);
  EXPECT_EQ(split.output, data.fileName);
  EXPECT_EQ(split.walk.generations, 16384);
  EXPECT_EQ(split.walk.direction, Direction::Ancestors);
  EXPECT_EQ(split.walk.spouses, Spouses::Direct);
  EXPECT_EQ(split.walk.living, Living::Omit);
  EXPECT_EQ(split.walk.details, stirpex::trees::Details::Minimal);
  EXPECT_EQ(createGedDataOf(split).generations, "All");  // every generation, as the field reads it
  SplitAllRequest all = splitAllRequestOf(data);
  // The name template does not come from the record's file name, which is 305 characters long
  // here.
  EXPECT_EQ(all.nameTemplate, "Computer Generated");
  EXPECT_EQ(all.walk.generations, 16384);
  EXPECT_EQ(all.walk.living, Living::Omit);
  EXPECT_EQ(all.walk.details, stirpex::trees::Details::Minimal);
}

}  // namespace
