// Every tree into a file of its own: the names from the template, the list of
// new files, and what a second run and odd tree lists do.
#include "index/ged_file.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_back_links.h"
#include "trees/splitall_format.h"
#include "trees/tree_graph.h"
#include "trees/tree_report.h"
#include "trees_test_support.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

class SplitAll : public TreesTest {
 protected:
  void run(const std::string& source, const char* nameTemplate = "Computer Generated",
           bool withReport = true, const char* generations = nullptr,
           stirpex::trees::Direction direction = stirpex::trees::Direction::All) {
    GedFile file(source.c_str());
    TreeBackLinks backLinks;
    if (withReport) stirpex::trees::createTreeReport(file, report, screen, nullptr, &backLinks);
    stirpex::trees::SplitAllRequest request;
    request.nameTemplate = nameTemplate;
    if (generations) request.walk.generations = *stirpex::trees::parseGenerations(generations);
    request.walk.direction = direction;
    leftOut = {};
    stirpex::trees::splitAllTrees(file, request, screen, nullptr, nullptr, &leftOut, &backLinks);
  }
  // The xrefs of the individuals of a split file.
  static std::set<std::string> individuals(const std::string& text) {
    std::set<std::string> out;
    for (auto& [xref, body] : records(text))
      if (body.find(" INDI") != std::string::npos && body.find(" INDI") < body.find('\n')) out.insert(xref);
    return out;
  }
  SplitAllLeftOut leftOut;
  stirpex::trees::ReportRequest report;  // of the list of trees run makes
};

const char kOutHead[] =
    "   Names of New GEDCOM Files That Contain Individual Family Trees\r\n"
    "  TREE     GEDCOM FILE\r\n";

TEST_F(SplitAll, EachTreeGetsTheNextFreeName) {
  run(fixture("report.ged"));
  EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) +
                                          "     1      CompAA.AAA\r\n"
                                          "     2      CompAA.AAB\r\n"
                                          "     3      CompAA.AAC\r\n");
  auto first = recordMap(readFile("CompAA.AAA"));
  std::vector<std::string> keys;
  for (auto& [k, v] : first) keys.push_back(k);
  // recordMap is sorted by key as text, which puts I10 before I2; this checks which records are
  // present, not their order in the file.
  EXPECT_EQ(keys, (std::vector<std::string>{"F1", "HEAD", "I10", "I2", "N1", "S1", "TRLR"}));
  // A person without links gives just header, record and trailer, and the spaces at the end of the
  // NAME line survive.
  EXPECT_EQ(readFile("CompAA.AAB"),
            lines({"0 HEAD", "1 CHAR ASCII", "0 @I3@ INDI", "1 NAME Lone /Wolf/   ", "0 TRLR"}));
  // The third tree reached the shared source too when it was walked on its own.
  EXPECT_EQ(recordMap(readFile("CompAA.AAC")).count("S1"), 1u);

  // A second run skips the names that exist now.
  run(fixture("report.ged"));
  // The exact match with a single heading also shows that the list is written anew on each run,
  // not appended to.
  EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) +
                                          "     1      CompAA.AAD\r\n"
                                          "     2      CompAA.AAE\r\n"
                                          "     3      CompAA.AAF\r\n");
  EXPECT_EQ(readFile("CompAA.AAD"), readFile("CompAA.AAA"));
}

// The run is one operation: a pointer to no record in each of three trees is told once, not
// once per tree, and the message names the file as the user named it, also a UTF-16 file
// that is read through a UTF-8 copy of its own.
TEST_F(SplitAll, AMissingRecordIsToldOncePerRunNamingTheUsersFile) {
  const std::string text = lines({"0 HEAD", "0 @I1@ INDI", "1 NOTE @N91@", "0 @I2@ INDI", "1 NOTE @N92@",
                                  "0 @I3@ INDI", "1 NOTE @N93@", "0 TRLR"});
  std::string utf16 = "\xFF\xFE";
  for (char c : text) utf16 += std::string{c, '\0'};
  for (const std::string name : {"plain.ged", "wide.ged"}) {
    SCOPED_TRACE(name);
    writeFile(name, name == "wide.ged" ? utf16 : text);
    screen.notices.clear();
    run(name);
    const std::string told = "Seek error in jumpRecord\nno record N91 in " + name + "\n";
    EXPECT_EQ(screen.notices, (std::vector<std::string>{told, told})) << "once by the list, once by split all";
    for (const auto& f : files())
      if (f.rfind("Comp", 0) == 0) std::filesystem::remove(f);
  }
}

TEST_F(SplitAll, ExistingFilesOfThePatternAreNeverOverwritten) {
  // The taken name lies in the middle of the sequence: tree 1 still gets AAA, tree 2 moves on to
  // AAC and tree 3 to AAD.
  writeFile("CompAA.AAB", "mine");
  run(fixture("report.ged"));
  EXPECT_EQ(readFile("CompAA.AAB"), "mine");
  EXPECT_NE(readFile("splitall.out").find("     2      CompAA.AAC\r\n"), std::string::npos);
  EXPECT_NE(readFile("splitall.out").find("     3      CompAA.AAD\r\n"), std::string::npos);
}

TEST_F(SplitAll, TemplateStems) {
  // The stem is at most four characters of the last path component, without its extension; both
  // slash and backslash separate, and short stems are not padded.
  EXPECT_EQ(splitAllStem("Computer Generated"), "Comp");
  EXPECT_EQ(splitAllStem("ab"), "ab");
  EXPECT_EQ(splitAllStem("/some/dir/family.ged"), "fami");
  EXPECT_EQ(splitAllStem("C:\\GEN\\xy.ged"), "xy");
  EXPECT_EQ(splitAllStem(""), "");
  EXPECT_EQ(splitAllName("Comp", 0), "CompAA.AAA");
  // The five letters count in base 26 with A as 0: 27 is 1 * 26 + 1, so the last two become BB.
  EXPECT_EQ(splitAllName("Comp", 27), "CompAA.ABB");
  // The highest index, 11881375, turns all five letters to Z.
  EXPECT_EQ(splitAllName("ab", 26L * 26 * 26 * 26 * 26 - 1), "abZZ.ZZZ");
}

TEST_F(SplitAll, TemplateWithDirectoryStillWritesHere) {
  std::filesystem::create_directory("elsewhere");
  run(fixture("report.ged"), "elsewhere/ab.ged");
  EXPECT_TRUE(std::filesystem::exists("abAA.AAA"));
  EXPECT_TRUE(std::filesystem::exists("abAA.AAC"));
  EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
}

TEST_F(SplitAll, EmptyTreeListLeavesTheListEmpty) {
  writeFile("splitall.in", "");
  run(fixture("report.ged"), "Computer Generated", false);
  // With no entries, not even the heading is written.
  EXPECT_EQ(readFile("splitall.out"), "");
  EXPECT_EQ(files(), (std::vector<std::string>{"splitall.in", "splitall.out"}));
}

TEST_F(SplitAll, LongStartLinesKeepEntriesInStep) {
  writeFile("long.ged", lines({"0 HEAD", "0 @LONGKEY12345@ INDI", "1 NAME Long", "0 @I2@ INDI",
                               "1 NAME Short", "0 TRLR"}));
  // Each entry is a line with the tree number and a line with the start record; text after the
  // xref does not matter.
  writeFile("splitall.in",
            "1\r\n@LONGKEY12345@ INDI   with more text\r\n2\r\n@I2@ INDI\r\n"
            "3\r\n@GONE@ INDI\r\n");
  run("long.ged", "Computer Generated", false);
  EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) +
                                          "     1      CompAA.AAA\r\n"
                                          "     2      CompAA.AAB\r\n");
  EXPECT_NE(readFile("CompAA.AAA").find("1 NAME Long"), std::string::npos);
  EXPECT_NE(readFile("CompAA.AAB").find("1 NAME Short"), std::string::npos);
  // The individual that is not in the file gets the warning and no file.
  EXPECT_EQ(screen.notices, std::vector<std::string>{"Seek error in jumpRecord\nno record GONE in long.ged\n"});
  EXPECT_FALSE(std::filesystem::exists("CompAA.AAC"));
}

// Xrefs longer than the Create GEDCOM file dialog's field (GEDCOM 7 sets no limit) still
// name their trees whole: each tree gets its file with its own records.
TEST_F(SplitAll, XrefsLongerThanTheDialogFieldAreSplitWhole) {
  for (size_t length : {38, 39, 60}) {
    SCOPED_TRACE(length);
    // The xrefs have exactly this length without the at signs, and the two differ only in their
    // last character, so a shortened key could not tell the trees apart.
    std::string a = "I" + std::string(length - 2, 'x') + "1", b = "I" + std::string(length - 2, 'x') + "2";
    std::string f = "F" + std::string(length - 1, 'x');
    writeFile("long.ged", lines({"0 HEAD", "0 @" + a + "@ INDI", "1 NAME First /One/", "1 FAMS @" + f + "@",
                                 "0 @" + f + "@ FAM", "1 HUSB @" + a + "@", "0 @" + b + "@ INDI",
                                 "1 NAME Second /Two/", "0 TRLR"}));
    run("long.ged");
    EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) +
                                            "     1      CompAA.AAA\r\n"
                                            "     2      CompAA.AAB\r\n");
    EXPECT_NE(readFile("CompAA.AAA").find("0 @" + f + "@ FAM"), std::string::npos);
    EXPECT_NE(readFile("CompAA.AAB").find("1 NAME Second /Two/"), std::string::npos);
    // Frees the names, so that the next length starts at AAA again.
    for (const char* name : {"CompAA.AAA", "CompAA.AAB"}) std::filesystem::remove(name);
  }
  EXPECT_TRUE(screen.notices.empty());
}

// A tree list made from a file of any line ends: its start lines keep the source's own
// ending, and every entry is split, also where that ending is a lone CR.
TEST_F(SplitAll, StartLinesOfEveryLineEndKeepEntriesInStep) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    writeFile("ends.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME One", "0 @I2@ INDI",
                                 "1 NAME Two", "0 @I3@ INDI", "1 NAME Three", "0 TRLR"},
                                eol));
    run("ends.ged");
    // Number lines end in CR LF whatever the source uses. With a lone CR, reading on to the next
    // LF would take "@I1@ INDI" and the following "2" as one line.
    EXPECT_EQ(readFile("splitall.in"), std::string("1\r\n@I1@ INDI") + eol + "2\r\n@I2@ INDI" + eol +
                                           "3\r\n@I3@ INDI" + eol);
    EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) +
                                            "     1      CompAA.AAA\r\n"
                                            "     2      CompAA.AAB\r\n"
                                            "     3      CompAA.AAC\r\n");
    EXPECT_NE(readFile("CompAA.AAC").find("1 NAME Three"), std::string::npos);
    for (const char* name : {"CompAA.AAA", "CompAA.AAB", "CompAA.AAC"}) std::filesystem::remove(name);
  }
  EXPECT_TRUE(screen.notices.empty());
}

// A tree of 60 generations, deeper than any number the dialog used to start with, goes whole
// into its file with the defaults; a limit the user sets says whom it left out, and of which
// tree, in "splitall.out" and in the completion message, with the one pointer it cut.
TEST_F(SplitAll, TreesAreWrittenWholeUnlessTheUserSetsALimit) {
  std::string source = fixture("deep_60.ged");
  EXPECT_GE(stirpex::trees::SplitAllRequest{}.walk.generations, stirpex::trees::GENERATIONS_ALL);
  EXPECT_EQ(stirpex::trees::parseGenerations("all"), stirpex::trees::GENERATIONS_ALL);
  run(source);
  EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) + "     1      CompAA.AAA\r\n");
  EXPECT_EQ(individuals(readFile("CompAA.AAA")).size(), 119u);
  EXPECT_EQ(readFile("CompAA.AAA"), readFile(source)) << "a whole tree is its source";
  EXPECT_EQ(leftOut.people, 0);
  EXPECT_EQ(splitAllLeftOutSummary(leftOut), "");

  struct Case {
    const char* generations;
    stirpex::trees::Direction direction;
    size_t written;
  };
  // 10 generations from the founder: 10 of the line and 9 wives; his ancestors: himself.
  for (const Case& c : {Case{"10", stirpex::trees::Direction::All, 19},
                        Case{"All", stirpex::trees::Direction::Ancestors, 1}}) {
    SCOPED_TRACE(c.generations);
    std::filesystem::remove("CompAA.AAA");
    run(source, "Computer Generated", true, c.generations, c.direction);
    EXPECT_EQ(individuals(readFile("CompAA.AAA")).size(), c.written);
    long left = 119 - long(c.written);
    EXPECT_EQ(leftOut.people, left);
    EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) + "     1      CompAA.AAA\r\n\r\n" +
                                            "   People Beyond the Generations or Relatives Chosen, in No File\r\n" +
                                            "  TREE          PEOPLE\r\n" + splitallOutLine("1", std::to_string(left).c_str()) +
                                            "\r\n1 pointer to a record left out of their new file was dropped.\r\n");
    EXPECT_EQ(splitAllLeftOutSummary(leftOut),
              std::to_string(left) + (left == 1 ? " person of tree 1 was" : " people of tree 1 were") +
                  " beyond the generations or relatives chosen and in no file (see splitall.out).");
  }
  SplitAllLeftOut many;
  for (int t = 1; t <= 12; ++t) many.trees.emplace_back(std::to_string(t), 1);
  many.people = 12;
  EXPECT_EQ(splitAllLeftOutSummary(many),
            "12 people of trees 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more were beyond the generations or "
            "relatives chosen and in no file (see splitall.out).");
}

// A pointer from one tree's person to another's (an association the other side does not
// return) makes no one a member of two files: the later tree drops the line.
TEST_F(SplitAll, NoPersonGoesIntoTwoFiles) {
  writeFile("assoc.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME First", "1 FAMS @F1@", "0 @I2@ INDI",
                                "1 NAME Wife", "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@",
                                "0 @I3@ INDI", "1 NAME Godchild", "1 ASSO @I1@", "2 RELA Godfather",
                                "1 SOUR @S1@", "0 @S1@ SOUR", "1 NOTE @I2@", "0 TRLR"}));
  run("assoc.ged");
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@I1@ INDI\r\n2\r\n@I3@ INDI\r\n");
  EXPECT_EQ(individuals(readFile("CompAA.AAA")), (std::set<std::string>{"I1", "I2"}));
  EXPECT_EQ(readFile("CompAA.AAB"), lines({"0 HEAD", "0 @I3@ INDI", "1 NAME Godchild", "1 SOUR @S1@",
                                           "0 @S1@ SOUR", "0 TRLR"}));
}

// A family link stated by one side only (a FAMS or FAMC line the family does not answer, a
// HUSB line the husband does not) joins the person to the family's tree: the list of trees
// has two trees, and split all writes each person and each family into one file of them.
TEST_F(SplitAll, AFamilyLinkCountsFromEitherSide) {
  for (size_t budget : {TREE_GRAPH_BUDGET, size_t(0)}) {  // over the graph and over the file
    SCOPED_TRACE(budget);
    report.graphBudget = budget;
    run(fixture("one_sided.ged"));
    EXPECT_EQ(readFile("splitall.in"), "1\r\n@W1@ INDI\r\n2\r\n@H2@ INDI\r\n");
    EXPECT_EQ(readFile("splitall.out"), std::string(kOutHead) +
                                            "     1      CompAA.AAA\r\n"
                                            "     2      CompAA.AAB\r\n");
    std::map<std::string, std::string> first = recordMap(readFile("CompAA.AAA"));
    EXPECT_EQ(individuals(readFile("CompAA.AAA")), (std::set<std::string>{"W1", "C1", "H1", "C3"}));
    EXPECT_EQ(first["F1"], lines({"0 @F1@ FAM", "1 WIFE @W1@", "1 CHIL @C1@"}));
    EXPECT_EQ(first["H1"], lines({"0 @H1@ INDI", "1 NAME Hans /Berg/", "1 FAMS @F1@"}));
    EXPECT_EQ(individuals(readFile("CompAA.AAB")), (std::set<std::string>{"H2", "W2"}));
    EXPECT_EQ(recordMap(readFile("CompAA.AAB")).count("F2"), 1u);
    EXPECT_TRUE(screen.notices.empty());
    for (const char* name : {"CompAA.AAA", "CompAA.AAB"}) std::filesystem::remove(name);
  }
}

// What one split of all trees left in a folder of its own and said.
struct SplitAllResult {
  std::map<std::string, std::string> files;  // name -> bytes
  std::vector<std::string> notices, errors;
  bool operator==(const SplitAllResult&) const = default;
};

// Splits every tree of source on threads in a new folder named folder: the list of trees,
// then split all from list (the list of trees's own splitall.in when empty).
SplitAllResult splitAllIn(const std::string& folder, const std::string& source, size_t threads,
                          const std::string& list = "") {
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  SplitAllResult result;
  RecordingReporter said;
  try {
    GedFile file(source.c_str());
    TreeBackLinks backLinks;
    stirpex::trees::createTreeReport(file, {}, said, nullptr, &backLinks);
    if (!list.empty()) writeFile("splitall.in", list);
    stirpex::trees::SplitAllRequest request;
    request.threads = threads;
    stirpex::trees::splitAllTrees(file, request, said, nullptr, nullptr, nullptr, &backLinks);
  } catch (const stirpex::core::Error& error) {
    result.errors.push_back(error.what());
  }
  for (const auto& e : std::filesystem::directory_iterator("."))
    result.files[e.path().filename().string()] = readFile(e.path().string());
  result.notices = said.notices;
  result.errors.insert(result.errors.end(), said.errors.begin(), said.errors.end());
  std::filesystem::current_path(home);
  return result;
}

// The trees of a file split on threads give the files, the list and the notices of one
// thread, byte for byte and in the same order: over every fixture, and over a file whose
// trees warn (a missing record in two trees, a start in the list that names nothing) where
// a thread that ends first must not be the one told.
TEST_F(SplitAll, OnThreadsTheFilesAndNoticesAreThoseOfOneThread) {
  std::vector<std::string> text = {"0 HEAD", "1 CHAR UTF-8"};
  std::string list;
  for (int tree = 1; tree <= 12; ++tree) {
    std::string n = std::to_string(tree);
    text.insert(text.end(), {"0 @I" + n + "@ INDI", "1 NAME Person /" + n + "/", "1 FAMS @F" + n + "@",
                             "0 @W" + n + "@ INDI", "1 FAMS @F" + n + "@", "0 @F" + n + "@ FAM",
                             "1 HUSB @I" + n + "@", "1 WIFE @W" + n + "@"});
    if (tree == 4 || tree == 9) text.push_back("1 NOTE @N" + n + "@");
    list += n + "\r\n@I" + n + "@ INDI\r\n";
    if (tree == 6) list += "6a\r\n@X6@ INDI\r\n";
  }
  text.push_back("0 TRLR");
  writeFile("twelve.ged", lines(text));
  const std::string twelve = std::filesystem::absolute("twelve.ged").string();
  SplitAllResult serial = splitAllIn("one", twelve, 1, list);
  ASSERT_EQ(serial.notices.size(), 3u);  // the list's warning, then split all's two
  EXPECT_NE(serial.notices[1].find("no record N4 "), std::string::npos) << serial.notices[1];
  EXPECT_NE(serial.notices[2].find("no record X6 "), std::string::npos) << serial.notices[2];
  EXPECT_EQ(serial.files.count("CompAA.AAL"), 1u);
  for (size_t threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(splitAllIn("many" + std::to_string(threads), twelve, threads, list), serial);
  }

  for (const auto& e : std::filesystem::recursive_directory_iterator(STIRPEX_TEST_FIXTURES)) {
    std::string path = e.path().string(), ext = e.path().extension().string();
    if (ext != ".ged" && ext != ".GED") continue;
    SCOPED_TRACE(path);
    SplitAllResult one = splitAllIn("one_" + e.path().stem().string(), path, 1);
    SplitAllResult four = splitAllIn("four_" + e.path().stem().string(), path, 4);
    EXPECT_EQ(four, one);
  }
}

}  // namespace
