// The tree report over the graph of a file's records: which files the graph can
// stand for, and, for those and all others, the same report, tree list and
// warnings as the walk over the file.
#include <random>

#include "index/ged_file.h"
#include "trees/report_format.h"
#include "trees/tree_graph.h"
#include "trees/tree_line.h"
#include "trees/tree_input.h"
#include "trees/tree_report.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

class TreeGraphTest : public TreesTest {
 protected:
  // Whether the graph of the file can be made (with budget bytes, in parts parts).
  bool builds(const std::string& text, size_t budget = TREE_GRAPH_BUDGET, size_t parts = 1) {
    writeFile("g.ged", text);
    GedFile file("g.ged");
    std::vector<std::unique_ptr<TreeInput>> inputs;
    std::vector<TreeGraphPart> list;
    for (size_t k = 0; k < parts; ++k) {
      inputs.push_back(std::make_unique<TreeInput>("g.ged"));
      list.push_back({inputs.back().get(), [](uint32_t, const std::string&) {}});
    }
    TreeGraph graph(*file.index().map(), budget);
    return graph.build(list, nullptr);
  }

  // The report, the tree list, the error that ended the job, if any, and the notices of the
  // file: over the graph in parts parts, or (0) over the file.
  std::vector<std::string> outputs(const std::string& text, size_t parts) {
    writeFile("g.ged", text);
    stirpex::trees::ReportRequest request;
    request.graphBudget = parts > 0 ? TREE_GRAPH_BUDGET : 0;
    request.graphParts = parts;
    screen.notices.clear();
    std::vector<std::string> out;
    std::string thrown;
    {
      GedFile file("g.ged");
      std::string made = "not made";
      thrown = thrownText([&] { made = stirpex::trees::createTreeReport(file, request, screen) ? "made" : "not made"; });
      out.push_back(made);
    }
    out.push_back(readFile("tree.out"));
    out.push_back(readFile("splitall.in"));
    out.push_back(thrown);
    for (const auto& n : screen.notices) out.push_back(n);
    std::remove("tree.out");
    std::remove("splitall.in");
    return out;
  }

  // Over the graph read whole and read in three parts on threads, as over the file.
  void expectSameOverGraph(const std::string& text) {
    std::vector<std::string> walked = outputs(text, 0);
    EXPECT_EQ(outputs(text, 1), walked);
    EXPECT_EQ(outputs(text, 3), walked);
  }
};

// A family of two parents and children, then a source and a note they point to.
std::vector<std::string> family() {
  return {"0 HEAD",      "1 SUBM @U1@",  "0 @U1@ SUBM",  "1 NAME Sub",   "0 @I1@ INDI",
          "1 NAME Al /B/", "1 FAMS @F1@", "1 SOUR @S1@",  "0 @I2@ INDI",  "1 NAME Bea /C/",
          "1 FAMS @F1@", "0 @I3@ INDI",  "1 NAME Cy /B/", "1 FAMC @F1@",  "0 @F1@ FAM",
          "1 HUSB @I1@", "1 WIFE @I2@",  "1 CHIL @I3@",  "1 NOTE @N1@",  "0 @S1@ SOUR",
          "1 TITL Book", "0 @N1@ NOTE",  "0 @I4@ INDI",  "1 NAME Lone",  "0 TRLR"};
}

std::string with(std::vector<std::string> text, size_t at, const std::vector<std::string>& more) {
  text.insert(text.begin() + static_cast<long>(at), more.begin(), more.end());
  return lines(text);
}

TEST_F(TreeGraphTest, MadeOnlyWhereEachXrefBeginsALevelZeroLineOnce) {
  const struct {
    const char* what;
    std::string text;
    bool made;
  } cases[] = {
      {"plain family", lines(family()), true},
      {"LF lines", lines(family(), "\n"), true},
      {"CR-only lines", lines(family(), "\r"), true},
      {"dangling pointers", with(family(), 7, {"1 FAMC @F9@", "1 NOTE @@", "1 OBJE @VOID@"}), true},
      {"records after the trailer", lines(family()) + lines({"0 @I9@ INDI", "1 FAMS @F1@"}), true},
      {"a duplicated xref", with(family(), 22, {"0 @I1@ INDI"}), false},
      {"an xref leading a level-1 line, which defines no record", with(family(), 21, {"1 @X1@ NOTE"}), true},
      {"a record line led by blanks", with(family(), 22, {"  0 @X1@ NOTE"}), false},
      {"a line longer than the line buffer", with(family(), 6, {"1 NOTE " + std::string(TREE_LINE_SIZE + 100, 'x')}), false},
      {"no records", lines({"0 HEAD", "0 TRLR"}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builds(c.text), c.made) << c.what;
    // In parts, from records' level-0 lines: a part that begins elsewhere fails as well.
    EXPECT_EQ(builds(c.text, TREE_GRAPH_BUDGET, 3), c.made) << c.what << ", in parts";
  }
  EXPECT_FALSE(builds(lines(family()), 64)) << "a budget too small";
}

TEST_F(TreeGraphTest, ReportOverTheGraphEqualsTheWalkOverTheFile) {
  const std::string cases[] = {
      lines(family()),
      lines(family(), "\r"),
      with(family(), 7, {"1 FAMC @F9@", "2 NOTE @N9@", "1 OBJE @VOID@"}),
      lines(family()) + lines({"0 @I9@ INDI", "1 NAME After", "1 FAMS @F1@"}),
      with(family(), 22, {"0 @I1@ INDI", "1 NAME Again"}),
      with(family(), 21, {"1 @X1@ NOTE", "2 SOUR @S1@"}),
      with(family(), 6, {"1 NOTE " + std::string(400, 'x') + " @I4@"}),
      with(family(), 4, {"0 @F2@ FAM", "1 CHIL @I4@", "1 HUSB @I1@"}),  // a family before its people
  };
  for (const auto& text : cases) expectSameOverGraph(text);
}

// A line of descent of 10,000 generations is one tree, over the graph as over the file: the
// list of trees counts no generations.
TEST_F(TreeGraphTest, AChainOfAnyLengthIsOneTree) {
  constexpr int kGenerations = 10000;
  std::vector<std::string> text = {"0 HEAD"};
  for (int g = 1; g <= kGenerations; ++g) {
    std::string n = std::to_string(g);
    text.insert(text.end(), {"0 @I" + n + "@ INDI", "1 NAME Gen " + n});
    if (g > 1) text.push_back("1 FAMC @F" + std::to_string(g - 1) + "@");
    if (g < kGenerations) text.push_back("1 FAMS @F" + n + "@");
    if (g % 500 == 0) text.push_back("1 NOTE @N1@");
  }
  for (int g = 1; g < kGenerations; ++g) {
    std::string n = std::to_string(g);
    text.insert(text.end(), {"0 @F" + n + "@ FAM", "1 HUSB @I" + n + "@", "1 CHIL @I" + std::to_string(g + 1) + "@"});
  }
  text.insert(text.end(), {"0 @N1@ NOTE", "0 TRLR"});
  ASSERT_TRUE(builds(lines(text)));
  std::vector<std::string> overGraph = outputs(lines(text), 1);
  EXPECT_EQ(overGraph, outputs(lines(text), 0));
  EXPECT_EQ(outputs(lines(text), 4), overGraph);
  EXPECT_EQ(overGraph[2], "1\r\n@I1@ INDI\r\n") << "one chain, one tree";
}

// More trees than two bytes number: every individual alone, one tree each.
TEST_F(TreeGraphTest, TreesPast65535AreNumberedOn) {
  std::string text = "0 HEAD\r\n";
  for (int i = 1; i <= 70000; ++i) text += "0 @I" + std::to_string(i) + "@ INDI\r\n1 NAME Lone " + std::to_string(i) + "\r\n";
  text += "0 TRLR\r\n";
  expectSameOverGraph(text);
  std::vector<std::string> overGraph = outputs(text, 1);
  std::string last = stirpex::trees::reportLine("70000", "I70000", "Lone 70000");
  EXPECT_NE(overGraph[1].find(last.substr(0, last.size() - 2) + "\n"), std::string::npos);
}

// Small files of random records and pointers, many of them dangling, at random levels; the
// second half also with what only the walk over the file reads (duplicated xrefs, xrefs on
// deeper lines, lines led by blanks, lines longer than the line buffer).
TEST_F(TreeGraphTest, RandomFilesGiveTheSameReport) {
  std::mt19937 random(7);
  for (int file = 0; file < 80; ++file) {
    bool odd = file >= 40;
    std::vector<std::string> text = randomTreeFileLines(random, odd, 4);
    SCOPED_TRACE(file);
    if (!odd) {
      EXPECT_TRUE(builds(lines(text)));
    }
    expectSameOverGraph(lines(text));
  }
}

}  // namespace
