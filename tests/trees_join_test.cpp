// The list of trees of a file past the xref map, marked by the join of its
// records and pointers: which files the join can stand for, and for every file
// (those it stands for and those walked instead) the same report, tree list,
// warnings and links between trees as the walk over the file.
#include <filesystem>
#include <random>

#include "index/ged_file.h"
#include "trees/tree_back_links.h"
#include "trees/tree_join.h"
#include "trees/tree_line.h"
#include "trees/tree_report.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

class TreeJoinTest : public TreesTest {
 protected:
  // Whether the join stands for the file (read in parts parts), asked as the report asks it.
  bool joins(const std::string& text, size_t parts = 1, bool oneSided = true) {
    writeFile("g.ged", text);
    return joinsFile("g.ged", parts, oneSided);
  }
  bool joinsFile(const std::string& path, size_t parts = 1, bool oneSided = true) {
    GedFile file(path, 0);
    TreeJoin join({path, "tree.out", file.index().size(), parts, oneSided});
    return join.run(nullptr);
  }

  // The report, the tree list, the error that ended the job, if any, the notices and whether
  // trees touch: with the whole index in its map and the file walked (parts 0), or with no
  // map, read in parts parts.
  std::vector<std::string> outputs(const std::string& text, size_t parts, bool forSplit = false) {
    writeFile("g.ged", text);
    return outputsOf("g.ged", parts, forSplit);
  }

  // The same of the file at path as it is.
  std::vector<std::string> outputsOf(const std::string& path, size_t parts, bool forSplit = false) {
    ReportRequest request;
    request.graphBudget = parts > 0 ? TREE_GRAPH_BUDGET : 0;
    request.graphParts = parts;
    screen.notices.clear();
    std::vector<std::string> out;
    std::string thrown;
    TreeBackLinks links;
    {
      GedFile file(path, parts > 0 ? 0 : GED_XREF_MEMORY_BUDGET);
      std::string made = "not made";
      thrown = thrownText([&] {
        made = createTreeReport(file, request, screen, nullptr, forSplit ? &links : nullptr) ? "made" : "not made";
      });
      out.push_back(made);
    }
    out.push_back(readFile("tree.out"));
    out.push_back(readFile("splitall.in"));
    out.push_back(thrown);
    for (const auto& n : screen.notices) out.push_back(n);
    if (forSplit) out.push_back(links.treesTouch() ? "trees touch" : "trees apart");
    if (forSplit) out.push_back(std::to_string(links.size()) + " links back");
    std::remove("tree.out");
    std::remove("splitall.in");
    return out;
  }

  // Past the map, read whole and in three parts, as the walk over the file; for a split of
  // all trees too.
  void expectSameAsTheWalk(const std::string& text) {
    std::vector<std::string> walked = outputs(text, 0);
    EXPECT_EQ(outputs(text, 1), walked);
    EXPECT_EQ(outputs(text, 3), walked);
    EXPECT_EQ(outputs(text, 2, true), outputs(text, 0, true));
  }
};

// A family of two parents and a child, then a source and a note they point to, and a person
// alone.
std::vector<std::string> family() {
  return {"0 HEAD",      "1 SUBM @U1@",  "0 @U1@ SUBM",  "1 NAME Sub",   "0 @I1@ INDI",
          "1 NAME Al /B/", "1 FAMS @F1@", "1 SOUR @S1@",  "0 @I2@ INDI",  "1 NAME Bea /C/",
          "1 FAMS @F1@", "0 @I3@ INDI",  "1 NAME Cy /B/", "1 FAMC @F1@",  "0 @F1@ FAM",
          "1 HUSB @I1@", "1 WIFE @I2@",  "1 CHIL @I3@",  "1 NOTE @N1@",  "0 @S1@ SOUR",
          "1 TITL Book", "0 @N1@ NOTE",  "0 @I4@ INDI",  "1 NAME Lone",  "1 SOUR @S1@", "0 TRLR"};
}

std::string with(std::vector<std::string> text, size_t at, const std::vector<std::string>& more) {
  text.insert(text.begin() + static_cast<long>(at), more.begin(), more.end());
  return lines(text);
}

// Pointers to missing records in two records of one tree, the later one first in the file.
std::string twoRecordsMissing() {
  std::vector<std::string> text = family();
  text.insert(text.begin() + 13, "1 NOTE @N8@");  // Cy's
  text.insert(text.begin() + 7, "1 NOTE @N9@");   // Al's
  return lines(text);
}

TEST_F(TreeJoinTest, StandsForTheFileOnlyWhereEachRecordIsTheRunFromItsLevelZeroLine) {
  const struct {
    const char* what;
    std::string text;
    bool joined;
  } cases[] = {
      {"plain family", lines(family()), true},
      {"CR-only lines", lines(family(), "\r"), true},
      {"dangling pointers of one record", with(family(), 7, {"1 FAMC @F9@", "1 NOTE @@", "1 OBJE @VOID@"}), true},
      {"dangling pointers, two in one record", with(family(), 10, {"1 NOTE @N8@", "1 NOTE @N9@"}), true},
      {"records after the trailer", lines(family()) + lines({"0 @I9@ INDI", "1 FAMS @F1@"}), true},
      {"an xref leading a level-1 line", with(family(), 21, {"1 @X1@ NOTE"}), true},
      {"a duplicated xref", with(family(), 22, {"0 @I1@ INDI"}), false},
      {"a record line led by blanks", with(family(), 22, {"  0 @X1@ NOTE"}), false},
      {"a line longer than the line buffer", with(family(), 6, {"1 NOTE " + std::string(TREE_LINE_SIZE + 100, 'x')}), false},
      {"an xref longer than a join record holds", with(family(), 22, {"0 @" + std::string(30, 'K') + "@ NOTE"}), false},
      {"no records", lines({"0 HEAD", "0 TRLR"}), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joins(c.text), c.joined) << c.what;
    EXPECT_EQ(joins(c.text, 3), c.joined) << c.what << ", in parts";
  }
  // Where the walk would meet missing records in two records of one tree, only its order
  // tells which it names: the file is walked.
  EXPECT_FALSE(joins(twoRecordsMissing()));
  // A family link stated from one side only is refused where a split is to follow.
  std::string oneSided = with(family(), 10, {"1 FAMS @F2@", "0 @F2@ FAM"});
  EXPECT_TRUE(joins(oneSided, 1, true));
  EXPECT_FALSE(joins(oneSided, 1, false));
}

TEST_F(TreeJoinTest, ReportEqualsTheWalkOverTheFile) {
  const std::string cases[] = {
      lines(family()),
      lines(family(), "\n"),
      lines(family(), "\r"),
      with(family(), 7, {"1 FAMC @F9@", "2 NOTE @N9@", "1 OBJE @VOID@"}),
      with(family(), 10, {"1 NOTE @N8@", "1 NOTE @N9@"}),
      with(family(), 7, {"1 NOTE @N9@"}),
      twoRecordsMissing(),
      lines(family()) + lines({"0 @I9@ INDI", "1 NAME After", "1 FAMS @F1@"}),
      with(family(), 22, {"0 @I1@ INDI", "1 NAME Again"}),
      with(family(), 21, {"1 @X1@ NOTE", "2 SOUR @S1@"}),
      with(family(), 6, {"1 NOTE " + std::string(TREE_LINE_SIZE + 100, 'x') + " @I4@"}),
      with(family(), 4, {"0 @F2@ FAM", "1 CHIL @I4@", "1 HUSB @I1@"}),  // a family before its people
      with(family(), 10, {"1 FAMS @F2@", "0 @F2@ FAM"}),                // a link from one side only
      with(family(), 22, {"0 @I5@ INDI", "1 FAMC @F1@"}),               // a child the family omits
      with(family(), 4, {"0 @N0@ NOTE", "1 NOTE @N1@"}),                // a chain of notes
  };
  for (const auto& text : cases) expectSameAsTheWalk(text);
}

// Family links stated from one side, in an order that makes each walk of the trees find the
// next: the fifth walk still joins a tree to the first, and every way of marking them ends
// where no walk finds more.
TEST_F(TreeJoinTest, TreesJoinedByTheFifthWalkAreOne) {
  std::string text = lines({"0 HEAD", "0 @F0@ FAM", "1 HUSB @P2@", "1 WIFE @P6@", "0 @P2@ INDI", "0 @P0@ INDI",
                            "1 FAMC @F7@", "0 @F8@ FAM", "1 WIFE @P1@", "0 @F7@ FAM", "1 WIFE @P5@", "1 HUSB @P1@",
                            "0 @P5@ INDI", "1 FAMS @F0@", "0 @F3@ FAM", "1 CHIL @P2@", "0 @P1@ INDI", "1 FAMC @F8@",
                            "0 @F10@ FAM", "0 @P6@ INDI", "0 @P4@ INDI", "1 FAMS @F3@", "1 FAMS @F10@", "0 @P3@ INDI",
                            "0 TRLR"});
  expectSameAsTheWalk(text);
  writeFile("g.ged", text);
  {
    GedFile file("g.ged");
    ASSERT_TRUE(createTreeReport(file, ReportRequest{}, screen));  // over the graph, in the map
  }
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@P2@ INDI\r\n2\r\n@P3@ INDI\r\n");
  EXPECT_EQ(outputs(text, 0)[2], readFile("splitall.in"));
  EXPECT_TRUE(joins(text));
}

// Every fixture of the engine's tests, past the map, as the walk over the file.
TEST_F(TreeJoinTest, EveryFixtureGivesTheSameReport) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(STIRPEX_TEST_FIXTURES)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".ged" && ext != ".GED")) continue;
    std::string text = readFile(entry.path().string());
    SCOPED_TRACE(entry.path().string());
    std::vector<std::string> walked = outputs(text, 0);
    EXPECT_EQ(outputs(text, 1), walked);
    EXPECT_EQ(outputs(text, 3), walked);
    ++files;
  }
  EXPECT_GT(files, 10);
}

// A file continued in volumes, cut between records and inside lines, is read as one part.
TEST_F(TreeJoinTest, FileContinuedInVolumesGivesTheSameReport) {
  std::string text = readFile(fixture("report.ged"));
  const std::vector<std::string> layouts[] = {{"0 @F1@", "0 @I4@"}, {"A note", "cond /Family/"}};
  for (const auto& cuts : layouts) {
    writeVolumes(text, cuts, {"REPORT.GED", "REPORT.G00", "REPORT.G01"});
    EXPECT_TRUE(joinsFile("REPORT.GED", 3)) << cuts[0];
    EXPECT_EQ(outputsOf("REPORT.GED", 3), outputsOf("REPORT.GED", 0)) << cuts[0];
  }
}

// Small files of random records and pointers, many of them dangling or stated from one side
// only, at random levels; the second half also with what only the walk over the file reads.
TEST_F(TreeJoinTest, RandomFilesGiveTheSameReport) {
  std::mt19937 random(11);
  int joined = 0;  // files of the first half the join stands for: the check is of the join
  for (int file = 0; file < 120; ++file) {
    bool odd = file >= 60;
    std::vector<std::string> text = randomTreeFileLines(random, odd, file % 2 ? 0 : 4);
    SCOPED_TRACE(file);
    if (!odd && joins(lines(text))) ++joined;
    expectSameAsTheWalk(lines(text));
  }
  EXPECT_GT(joined, 30);
}

}  // namespace
