// The list of trees: numbering, what is listed, the sorted report under its
// heading with LF-only lines, and the tree list for split all.
#include <sstream>

#include "index/ged_file.h"
#include "trees/report_format.h"
#include "trees/tree_report.h"
#include "trees_test_support.h"

using namespace stirpex::index;

namespace {

using namespace trees_test;

class TreeReport : public TreesTest {
 protected:
  std::string report(const std::string& source, const std::string& name = "tree.out") {
    GedFile file(source.c_str());
    stirpex::trees::createTreeReport(file, {name}, screen);
    return readFile(name);
  }
};

const char kHeading[] = " TREE NO                 XREF                                NAME\r\n";

TEST_F(TreeReport, MatchesGoldenReportAndTreeList) {
  // Two families sharing a source, a lone individual, a level-1 INDI line, a record
  // reached by no individual, a long key and a long name.
  std::string out = report(fixture("report.ged"));
  EXPECT_EQ(out, readFile(fixture("report_tree.out")));
  EXPECT_EQ(readFile("splitall.in"), readFile(fixture("report_splitall.in")));
  EXPECT_EQ(out.substr(0, sizeof kHeading - 1), kHeading);
  // Every line after the heading is 66 bytes, ended by LF alone.
  std::string body = out.substr(sizeof kHeading - 1);
  ASSERT_EQ(body.size() % 66, 0u);
  for (size_t i = 0; i < body.size(); i += 66) {
    EXPECT_EQ(body[i + 65], '\n');
    EXPECT_NE(body[i + 64], '\r');
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"splitall.in", "tree.out"}));
}

TEST_F(TreeReport, EachLineOfTheReportGivesBackItsXrefKey) {
  // The list of trees is a chooser: every line but the heading names its record.
  std::istringstream in(report(fixture("report.ged")));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(stirpex::trees::reportLineXref(line), "");  // the heading
  std::vector<std::string> keys;
  while (std::getline(in, line)) keys.push_back(stirpex::trees::reportLineXref(line));
  ASSERT_FALSE(keys.empty());
  for (const std::string& key : keys) EXPECT_FALSE(key.empty());
  EXPECT_EQ(stirpex::trees::reportLineXref(stirpex::trees::reportLine("12", "ABCDEFGHIJKLMNOPQRST", "A /Long/ Key")),
            "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(stirpex::trees::reportLineXref("       1"), "");
  EXPECT_EQ(stirpex::trees::reportLineXref(""), "");
}

TEST_F(TreeReport, KeysSortByLengthThenAlphabetically) {
  writeFile("sort.ged",
            lines({"0 HEAD", "0 @I10@ INDI", "1 NAME Ten", "1 FAMS @F1@", "0 @F1@ FAM",
                   "1 HUSB @I10@", "1 WIFE @I2@", "1 NOTE @N1@", "1 SOUR @S1@", "0 @I2@ INDI",
                   "1 NAME Two", "0 @N1@ NOTE", "0 @S1@ SOUR", "0 TRLR"}));
  std::string out = report("sort.ged");
  EXPECT_EQ(out, std::string(kHeading) +
                     "       1                   I2                                 Two\n"
                     "       1                   N1                                    \n"
                     "       1                   S1                                    \n"
                     "       1                  I10                                 Ten\n");
}

// Lines equal but for case (here: the same name, xrefs that differ in case only) keep the
// order of their records in the file, whichever record the walk reaches first.
TEST_F(TreeReport, LinesEqualButForCaseKeepTheOrderOfTheirRecords) {
  for (bool upperFirst : {true, false}) {
    SCOPED_TRACE(upperFirst);
    std::vector<std::string> upper = {"0 @AB@ INDI", "1 NAME Ann /Lee/", "1 FAMS @F1@"};
    std::vector<std::string> lower = {"0 @ab@ INDI", "1 NAME ANN /LEE/", "1 FAMS @F1@"};
    std::vector<std::string> text = {"0 HEAD", "0 @F1@ FAM", "1 WIFE @ab@", "1 WIFE @AB@"};
    for (const auto& l : upperFirst ? upper : lower) text.push_back(l);
    for (const auto& l : upperFirst ? lower : upper) text.push_back(l);
    text.push_back("0 TRLR");
    writeFile("case.ged", lines(text));
    std::string ab = "       1                   AB                           Ann /Lee/\n";
    std::string lowerAb = "       1                   ab                           ANN /LEE/\n";
    EXPECT_EQ(report("case.ged"), std::string(kHeading) + (upperFirst ? ab + lowerAb : lowerAb + ab));
  }
}

// A file without individuals has no tree to list: a message saying so instead of an empty
// list, and the report and tree list of an earlier run stay as they were. An INDI record
// after the trailer, or one that is no record of its own, does not count.
TEST_F(TreeReport, FileWithoutIndividualsIsRefusedWithItsMessage) {
  writeFile("none.ged", lines({"0 HEAD", "0 @N1@ NOTE x", "1 SOUR @S1@", "1 @I1@ INDI", "0 @S1@ SOUR",
                               "0 TRLR", "0 @I2@ INDI"}));
  writeFile("tree.out", "earlier");
  writeFile("splitall.in", "earlier");
  GedFile file("none.ged");
  EXPECT_EQ(thrownText([&] { stirpex::trees::createTreeReport(file, {}, screen); }),
            "failed: none.ged holds no individual (no INDI record): it has no family tree to list.");
  EXPECT_EQ(readFile("tree.out"), "earlier");
  EXPECT_EQ(readFile("splitall.in"), "earlier");
  EXPECT_EQ(files(), (std::vector<std::string>{"none.ged", "splitall.in", "tree.out"}));
}

// A report that cannot be made where it is named ends the job with error 410 and the reason,
// unchanged from where it happened to the caller; nothing was shown on the way, and the tree
// list of an earlier run stays.
TEST_F(TreeReport, ReportThatCannotBeMadeUnwindsWithError410AndItsReason) {
  std::filesystem::create_directory("tree.out");
  writeFile("splitall.in", "earlier");
  GedFile file(fixture("report.ged").c_str());
  screen.errors.clear();  // the warnings of its indexing
  stirpex::trees::ReportRequest request;
  request.report = "tree.out";
  EXPECT_EQ(thrownText([&] { stirpex::trees::createTreeReport(file, request, screen); }),
            "Could Not Open A File.\ncreating tree.out: Is a directory");
  EXPECT_EQ(raisedBy([&] { stirpex::trees::createTreeReport(file, request, screen); }), 410);
  EXPECT_TRUE(screen.errors.empty());
  EXPECT_TRUE(screen.notices.empty());
  EXPECT_EQ(readFile("splitall.in"), "earlier");
}

TEST_F(TreeReport, DanglingPointersListNothingAndWarnOnce) {
  writeFile("dangle.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME One", "1 FAMS @F9@",
                                 "1 NOTE @N9@", "2 DATE @#DGREGORIAN@ 1900", "0 @I2@ INDI",
                                 "1 FAMC @F8@", "0 TRLR", "0 @I3@ INDI", "1 NAME After trailer"}));
  std::string out = report("dangle.ged");
  EXPECT_EQ(out, std::string(kHeading) +
                     "       1                   I1                                 One\n"
                     "       2                   I2                                    \n");
  EXPECT_EQ(screen.notices, std::vector<std::string>{"Seek error in jumpRecord\nno record F9 in dangle.ged\n"});
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@I1@ INDI\r\n2\r\n@I2@ INDI\r\n");
}

TEST_F(TreeReport, ReportInAnotherDirectoryLeavesNoTemporaryFile) {
  std::filesystem::create_directory("sub");
  std::string out = report(fixture("report.ged"), "sub/list.txt");
  EXPECT_EQ(out, readFile(fixture("report_tree.out")));
  std::vector<std::string> inSub;
  for (const auto& e : std::filesystem::directory_iterator("sub"))
    inSub.push_back(e.path().filename().string());
  EXPECT_EQ(inSub, std::vector<std::string>{"list.txt"});
}

TEST_F(TreeReport, DuplicateXrefIsListedAsTheIndexHoldsIt) {
  // The index points at the last copy of I1: the tree is that record's, its note included,
  // and the first copy is no record.
  writeFile("dup.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME First", "0 @I1@ INDI",
                              "1 NAME Second", "1 NOTE @N1@", "0 @N1@ NOTE", "0 TRLR"}));
  std::string out = report("dup.ged");
  EXPECT_EQ(out, std::string(kHeading) +
                     "       1                   I1                              Second\n"
                     "       1                   N1                                    \n");
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@I1@ INDI\r\n");
}

TEST_F(TreeReport, LinesBeginningWithNulBytesAreNoRecords) {
  writeFile("nul.ged", lines({"0 HEAD", std::string("\0\0 junk", 7), "0 @I1@ INDI",
                              std::string("\0", 1), "1 NAME One", "0 TRLR"}));
  EXPECT_EQ(report("nul.ged"),
            std::string(kHeading) +
                "       1                   I1                                 One\n");
}

TEST_F(TreeReport, WalkMarksEveryRecordOnceAcrossTheRun) {
  // A long chain of notes reached from one individual: one deep walk, no recursion.
  std::string text = "0 HEAD\r\n0 @I1@ INDI\r\n1 NOTE @N1@\r\n";
  constexpr int kNotes = 40000;  // within the sort's 140 blocks
  for (int k = 1; k <= kNotes; ++k) {
    text += "0 @N" + std::to_string(k) + "@ NOTE\r\n";
    if (k < kNotes) text += "1 NOTE @N" + std::to_string(k + 1) + "@\r\n";
  }
  text += "0 @I2@ INDI\r\n1 NOTE @N" + std::to_string(kNotes) + "@\r\n0 TRLR\r\n";
  writeFile("notes.ged", text);
  std::string out = report("notes.ged");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + kNotes + 2);
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@I1@ INDI\r\n2\r\n@I2@ INDI\r\n");
}

// A file continued in volumes is listed whole: the trees, names and numbers of the
// joined file, and an individual in a volume starts a tree of its own.
TEST_F(TreeReport, FileContinuedInVolumesIsListedWhole) {
  std::string text = readFile(fixture("report.ged"));
  const std::vector<std::string> layouts[] = {{"0 @F1@", "0 @I4@"}, {"A note", "cond /Family/"}};
  for (const auto& cuts : layouts) {
    writeVolumes(text, cuts, {"REPORT.GED", "REPORT.G00", "REPORT.G01"});
    EXPECT_EQ(report("REPORT.GED"), readFile(fixture("report_tree.out"))) << cuts[0];
    EXPECT_EQ(readFile("splitall.in"), readFile(fixture("report_splitall.in"))) << cuts[0];
  }
  EXPECT_TRUE(screen.notices.empty());
}

}  // namespace
