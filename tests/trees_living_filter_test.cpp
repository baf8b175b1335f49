// Private splits: living people made private or left out, the families and
// records that only they point to, the 110-year rule, and that every pointer
// of such a new file names one of its records.
#include <regex>
#include <set>

#include "index/ged_file.h"
#include "trees/living_filter.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_report.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;
using stirpex::trees::Living;

// Splits files that hold living and dead people and checks the bytes of the new file. Tests write
// a small source, take a fixture or generate a large file, then split it with living people kept,
// made private or left out. Most go through LivingSplit::split, which judges ages on the fixture's
// today and leaves the number of people changed in counts. Results are compared with golden files,
// searched for names that should stay or go, or checked for pointers without a record.
std::string livingFixture(const std::string& name) {
  return std::string(STIRPEX_TEST_FIXTURES) + "/living/" + name;
}

// Holds the two values that split shares with the tests: today, which a test may set before a
// call, and counts, which it reads after one.
class LivingSplit : public TreesTest {
 protected:
  // The new file's bytes after a split from xref with the living mode, people judged on today.
  std::string split(const std::string& source, const char* xref, Living living, const char* out = "new.ged") {
    stirpex::trees::SplitRequest request{xref, out, {}};
    request.walk.living = living;
    request.walk.today = today;
    GedFile file(source.c_str());
    // Cleared before each split, so counts describes the latest call and does not add up over
    // several.
    counts = TreeLivingCounts{};
    EXPECT_TRUE(stirpex::trees::splitTree(file, request, screen, &counts));
    return readFile(out);
  }
  TreeLivingCounts counts;
  // A fixed day, so that results do not change with the date on which the tests run.
  GedDay today = {2025, 6, 1};
};

TEST_F(LivingSplit, PrivateAndOmitMatchGoldenFiles) {
  // I4, I5 and I6 are living; I1 died, I2's family married in 1870, I3 was born in 1890,
  // I7 was buried and I8 cremated. N1, N2, M1, S2 and S2's repository only the living cite.
  std::string source = livingFixture("living.ged");
  EXPECT_EQ(split(source, "I5", Living::Private), readFile(livingFixture("living_I5_private.ged")));
  EXPECT_EQ(counts.privatized, 3u);
  EXPECT_EQ(livingSummary(Living::Private, counts), "3 living people were made private.");
  EXPECT_EQ(split(source, "I5", Living::Omit), readFile(livingFixture("living_I5_omit.ged")));
  EXPECT_EQ(counts.omitted, 3u);
  EXPECT_EQ(livingSummary(Living::Omit, counts), "3 living people were left out.");
  // The second field is the number left out; a count of one takes the singular wording.
  EXPECT_EQ(livingSummary(Living::Omit, TreeLivingCounts{0, 1}), "1 living person was left out.");
  for (const char* golden : {"living_I5_private.ged", "living_I5_omit.ged"})
    EXPECT_TRUE(danglingPointers(readFile(livingFixture(golden))).empty()) << golden;
}

TEST_F(LivingSplit, KeepWritesWhatASplitWithoutTheOptionWrites) {
  std::string source = livingFixture("living.ged");
  // Written under its own name, so that the plain split below does not replace it before the two
  // are compared.
  std::string keep = split(source, "I5", Living::Keep, "keep.ged");
  EXPECT_EQ(livingSummary(Living::Keep, counts), "");
  stirpex::trees::SplitRequest request{"I5", "plain.ged", {}};  // living stays at its default
  GedFile file(source.c_str());
  ASSERT_TRUE(stirpex::trees::splitTree(file, request, screen));
  EXPECT_EQ(keep, readFile("plain.ged"));
  // Starting at I5, the split reaches the whole fixture, so an equal number of records shows that
  // Keep drops none.
  EXPECT_EQ(recordMap(keep).size(), recordMap(readFile(source)).size());
}

TEST_F(LivingSplit, ADateCountsOnlyWhenMoreThan110YearsBeforeToday) {
  writeFile("one.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME Ann /Edge/", "1 EVEN", "2 DATE 10 JUN 1915",
                              "0 @I2@ INDI", "1 NAME Bo /Open/", "1 RESI", "2 DATE AFT 1800",
                              "0 @I3@ INDI", "1 NAME Cy /Wed/", "1 FAMS @F1@",
                              "0 @F1@ FAM", "1 WIFE @I3@", "1 MARR", "2 DATE 1900", "0 TRLR"}));
  // Ann's date, 10 June 1915, is exactly 110 years back on 10 June 2025, which still leaves her
  // living; one day later she no longer counts as such.
  struct Case {
    GedDay today;
    bool edgeLiving;
  } cases[] = {{{2025, 6, 10}, true}, {{2025, 6, 11}, false}, {{2025, 6, 9}, true}, {{2026, 1, 1}, false}};
  for (const Case& c : cases) {
    today = c.today;
    std::string out = split("one.ged", "I1", Living::Private);
    // A private person's name is replaced, so a missing name means that Ann was judged living.
    bool edgeLiving = out.find("Ann /Edge/") == std::string::npos;
    EXPECT_EQ(edgeLiving, c.edgeLiving) << c.today.year << "-" << c.today.month << "-" << c.today.day;
  }
  // "AFT 1800" proves nothing; a marriage in 1900 dates the wife.
  std::string out = split("one.ged", "I2", Living::Private);
  // Here today is still 1 January 2026 from the last case. Even so, 1800 does not count, because
  // "AFT" sets no latest date.
  EXPECT_EQ(out.find("Bo /Open/"), std::string::npos);
  out = split("one.ged", "I3", Living::Private);
  EXPECT_NE(out.find("Cy /Wed/"), std::string::npos);
}

TEST_F(LivingSplit, LongLinesAndLfEndingsOfPrivatePeople) {
  std::string longName(400, 'x');
  writeFile("lf.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME " + longName + " /Long/", "1 SEX F",
                             "1 NOTE " + longName, "0 TRLR"},
                            "\n"));
  std::string out = split("lf.ged", "I1", Living::Private);
  // The long NAME line gives way to one short line and the long NOTE goes completely, with no
  // piece of either left behind. Lines keep the LF of the source, while the closing TRLR is
  // written with CR LF.
  EXPECT_EQ(out, "0 HEAD\n0 @I1@ INDI\n1 NAME Living //\n1 SEX F\n0 TRLR\r\n");
}

TEST_F(LivingSplit, NotesOfTheHeadersSubmitterStay) {
  // The header does not name its submitter: the record is written with the header all the same.
  writeFile("subm.ged", lines({"0 HEAD", "0 @U1@ SUBM", "1 NAME Me", "1 NOTE @N1@", "0 @I1@ INDI",
                               "1 NAME Liv /Ing/", "1 NOTE @N2@", "0 @N1@ NOTE About me", "0 @N2@ NOTE Private",
                               "0 TRLR"}));
  // N1 is cited by the submitter and must stay in both modes, even though the one person in the
  // file is living. N2 is cited by that person alone and goes.
  for (Living mode : {Living::Private, Living::Omit}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::string out = split("subm.ged", "I1", mode);
    EXPECT_EQ(danglingPointers(out), std::vector<std::string>{});
    EXPECT_NE(out.find("0 @N1@ NOTE About me"), std::string::npos);
    EXPECT_EQ(out.find("Private"), std::string::npos);
  }
}

// If a FAMS line to a person were read as a family, the birth in 1800 under I2 would date I1 as
// well, and I1 would not be made private. The expected count of one shows that I2 is dated by its
// own birth and I1 by nothing.
TEST_F(LivingSplit, FamilyLinksThatNamePeopleEndTheirReading) {
  // FAMS lines naming the person itself and another person: neither is a family to date them.
  writeFile("loop.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME Self /Loop/", "1 FAMS @I1@", "1 FAMS @I2@",
                               "0 @I2@ INDI", "1 NAME Other /Loop/", "1 FAMS @I1@", "1 BIRT", "2 DATE 1800",
                               "0 TRLR"}));
  std::string out = split("loop.ged", "I1", Living::Private);
  EXPECT_EQ(counts.privatized, 1u);
  // The FAMS lines stay because the records they name, I1 and I2, are both in the new file.
  EXPECT_NE(out.find("0 @I1@ INDI\r\n1 NAME Living //\r\n1 FAMS @I1@\r\n1 FAMS @I2@\r\n"), std::string::npos);
  EXPECT_NE(out.find("Other /Loop/"), std::string::npos);
}

TEST_F(LivingSplit, EveryPointerOfAGeneratedSplitNamesARecordOfItsFile) {
  ASSERT_TRUE(generateGedcom("--individuals 1500 --trees 3 --seed 11", "gen.ged"));
  for (Living mode : {Living::Private, Living::Omit}) {
    std::string folder = std::to_string(static_cast<int>(mode));
    // Both modes write files of the same names into the current folder, so each mode works in a
    // folder of its own, and the source is reached through "..".
    std::filesystem::create_directory(folder);
    std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    GedFile file("../gen.ged");
    // Run before the split, in the same folder, as the report writes the list of trees,
    // splitall.in, there.
    stirpex::trees::createTreeReport(file, {}, screen);
    stirpex::trees::SplitAllRequest request;
    request.walk.living = mode;
    request.walk.today = today;
    TreeLivingCounts total;
    stirpex::trees::splitAllTrees(file, request, screen, nullptr, &total);
    uint32_t livingNames = 0, individuals = 0;
    for (const char* name : {"CompAA.AAA", "CompAA.AAB", "CompAA.AAC"}) {
      std::string text = readFile(name);
      ASSERT_FALSE(text.empty()) << name;
      EXPECT_EQ(danglingPointers(text), std::vector<std::string>{}) << name << " mode " << static_cast<int>(mode);
      for (size_t at = text.find("1 NAME Living //"); at != std::string::npos; at = text.find("1 NAME Living //", at + 1))
        ++livingNames;
      // The CR straight after the tag ties the match to the end of a line, which counts the
      // records of individuals.
      for (size_t at = text.find(" INDI\r"); at != std::string::npos; at = text.find(" INDI\r", at + 1)) ++individuals;
    }
    if (mode == Living::Private) {
      EXPECT_GT(total.privatized, 0u);
      // The total covers the three files together, so it is compared with names summed over them.
      EXPECT_EQ(livingNames, total.privatized);
      EXPECT_EQ(individuals, 1500u);
    } else {
      EXPECT_GT(total.omitted, 0u);
      EXPECT_EQ(livingNames, 0u);
      // People written and people left out must add up to the 1500 generated, so nobody is lost or
      // counted twice.
      EXPECT_EQ(individuals + total.omitted, 1500u);
    }
    // Returns to the test's folder, from which the next mode's folder name and "../gen.ged" are
    // resolved.
    std::filesystem::current_path(back);
  }
}

}  // namespace
