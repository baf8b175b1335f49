// Splits with minimal details: names, dates and places alone, the header and
// its submitter, alone or with living people made private or left out; every
// pointer of such a file names one of its records.
#include <regex>
#include <set>

#include "index/ged_file.h"
#include "trees/living_filter.h"
#include "trees/split_tree.h"
#include "trees/tree_line.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;
using stirpex::trees::Details;
using stirpex::trees::Living;

std::string minimalFixture(const std::string& name) {
  return std::string(STIRPEX_TEST_FIXTURES) + "/minimal/" + name;
}

class MinimalSplit : public TreesTest {
 protected:
  // The new file's bytes after a minimal split from xref, people judged living on 1 June 2025.
  std::string split(const std::string& source, const char* xref, Living living = Living::Keep) {
    stirpex::trees::SplitRequest request{xref, "new.ged", {}};
    request.walk.details = Details::Minimal;
    request.walk.living = living;
    request.walk.today = GedDay{2025, 6, 1};
    GedFile file(source.c_str());
    counts = TreeLivingCounts{};
    EXPECT_TRUE(stirpex::trees::splitTree(file, request, screen, &counts));
    return readFile("new.ged");
  }
  TreeLivingCounts counts;
};

TEST_F(MinimalSplit, MatchesGoldenFilesAloneAndWithLivingPeople) {
  // minimal.ged: every kind of line an individual and a family lose or keep, a SUBN and a
  // custom record, a header and a submitter pointing to records that go, a link to a family
  // the file does not hold. living.ged: that of the private splits.
  struct Case {
    const char* source;
    const char* start;
    Living living;
    const char* golden;
    uint32_t changed;  // people made private or left out
  } cases[] = {
      {"minimal/minimal.ged", "I1", Living::Keep, "minimal_I1.ged", 0},
      {"living/living.ged", "I5", Living::Private, "living_I5_private.ged", 3},
      {"living/living.ged", "I5", Living::Omit, "living_I5_omit.ged", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::string out = split(std::string(STIRPEX_TEST_FIXTURES) + "/" + c.source, c.start, c.living);
    std::string golden = readFile(minimalFixture(c.golden));
    EXPECT_EQ(out, golden);
    EXPECT_EQ(counts.privatized + counts.omitted, c.changed);
    EXPECT_EQ(danglingPointers(golden), std::vector<std::string>{});
    for (const char* gone : {" SOUR\r", " NOTE ", " OBJE\r", " REPO\r", " SUBN\r", " _EVDEF\r"})
      EXPECT_EQ(golden.find(std::string("@") + gone), std::string::npos) << gone;
  }
}

TEST_F(MinimalSplit, LongLinesGoOrStayWholeAndKeepTheirEndings) {
  // Lines longer than a read are read in pieces: a kept name keeps all of them, a dropped
  // note drops all of them, and the LF endings stay.
  std::string longText(3 * TREE_LINE_SIZE, 'x');
  writeFile("long.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME " + longText + " /Long/", "1 NOTE " + longText,
                               "2 CONC " + longText, "1 SEX F", "1 BIRT", "2 NOTE " + longText, "2 DATE 1900",
                               "0 TRLR"},
                              "\n"));
  std::string out = split("long.ged", "I1");
  EXPECT_EQ(out, "0 HEAD\n0 @I1@ INDI\n1 NAME " + longText + " /Long/\n1 SEX F\n1 BIRT\n2 DATE 1900\n0 TRLR\r\n");
}

TEST_F(MinimalSplit, TheHeadersSubmitterLosesOnlyItsPointersToRecordsThatGo) {
  // The submitter right behind the header is written with it; a family starts a split too.
  writeFile("subm.ged", lines({"0 HEAD", "1 SUBM @U1@", "0 @U1@ SUBM", "1 NAME Me", "1 NOTE @N1@", "2 CONT more",
                               "1 PHON 123", "0 @F1@ FAM", "1 WIFE @I1@", "1 NOTE @N1@", "0 @I1@ INDI",
                               "1 NAME Ann /Ash/", "1 FAMS @F1@", "0 @N1@ NOTE About me", "0 TRLR"}));
  EXPECT_EQ(split("subm.ged", "F1"), lines({"0 HEAD", "1 SUBM @U1@", "0 @U1@ SUBM", "1 NAME Me", "1 PHON 123",
                                            "0 @F1@ FAM", "1 WIFE @I1@", "0 @I1@ INDI", "1 NAME Ann /Ash/",
                                            "1 FAMS @F1@", "0 TRLR"}));
}

}  // namespace
