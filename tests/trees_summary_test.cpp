// The summary of trees: each row against an independent count of the report and
// the file, on a small fixture with one-sided links and a loop, on generated
// files and on the exports; the summary alone writes no file.
#include <map>
#include <set>
#include <sstream>

#include "index/ged_file.h"
#include "trees/report_format.h"
#include "trees/tree_report.h"
#include "trees/tree_summary.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

const TreeSummaryRow* rowOf(const TreeSummary& summary, int32_t tree) {
  for (const TreeSummaryRow& row : summary.rows)
    if (row.tree == tree) return &row;
  return nullptr;
}

class TreeSummaryTest : public TreesTest {};

TEST_F(TreeSummaryTest, RowsOfASmallFileWithOneSidedLinksAndALoop) {
  GedFile file(fixture("summary.ged").c_str());
  TreeSummary s = summarizeTrees(file, {}, screen);
  // Only the names' temporary file could have been made here, and it is gone.
  EXPECT_TRUE(files().empty());
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_EQ(s.people, 11u);
  EXPECT_EQ(s.families, 5u);
  EXPECT_EQ(s.trees, 3u);
  EXPECT_EQ(s.singles, 1u);

  // Largest first. The family stated only by a wife's FAMS, a child only by its family's
  // CHIL and a child only by its own FAMC each count: four generations, Anna to Olaf.
  const TreeSummaryRow& berg = s.rows[0];
  EXPECT_EQ(berg.tree, 1);
  EXPECT_EQ(berg.people, 8u);  // the source it cites is no person
  EXPECT_EQ(berg.families, 3u);
  EXPECT_EQ(berg.generations, 4u);
  EXPECT_EQ(treeYearsText(berg), "1750-1890");
  // Berg four times, Lund twice, then of the ties the first by name.
  EXPECT_EQ(treeSurnamesText(berg), "Berg, Lund, Ahl");
  EXPECT_EQ(berg.firstXref, "@I1@");
  EXPECT_EQ(berg.firstName, "Anna /Berg/");

  // A loop of parents is cut where it closes.
  const TreeSummaryRow& loop = s.rows[1];
  EXPECT_EQ(loop.people, 2u);
  EXPECT_EQ(loop.families, 2u);
  EXPECT_GE(loop.generations, 1u);
  EXPECT_LE(loop.generations, 2u);
  EXPECT_EQ(loop.firstXref, "@I10@");

  const TreeSummaryRow& lone = s.rows[2];
  EXPECT_EQ(lone.people, 1u);
  EXPECT_EQ(lone.generations, 1u);
  EXPECT_EQ(treeYearsText(lone), "");
  EXPECT_TRUE(lone.surnames.empty());
  EXPECT_EQ(lone.firstName, "Nameless");

  ASSERT_EQ(s.histogram.size(), 1u);
  EXPECT_EQ(s.histogram[0].trees, 3u);
  EXPECT_EQ(s.histogram[0].people, 11u);
}

TEST_F(TreeSummaryTest, SizeClassesAndBars) {
  struct Case {
    uint64_t people;
    size_t sizeClass;
  } cases[] = {{1, 0}, {9, 0}, {10, 1}, {99, 1}, {100, 2}, {40000, 4}, {1000000, 6}};
  for (const Case& c : cases) EXPECT_EQ(treeSizeClass(c.people), c.sizeClass) << c.people;
  EXPECT_EQ(treeSizeClassText({100, 0, 0}), "100-999");
  EXPECT_EQ(treeSizeBar(0, 10, 4), "");
  EXPECT_EQ(treeSizeBar(10, 10, 4), "████");
  EXPECT_EQ(treeSizeBar(5, 10, 3), "█▌");
  EXPECT_EQ(treeSizeBar(1, 3000, 40), "▏");  // one of many stays visible
}

// An independent count: the trees of the report's lines, the records of the file.
struct Counted {
  std::map<int32_t, uint64_t> people, families;
  std::map<int32_t, std::string> first;  // the tree list's start of each tree
  uint64_t individuals = 0, linkedFamilies = 0;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The xref key of "@X@" at the start of text, or "".
std::string keyAt(const std::string& text) {
  if (text.size() < 3 || text[0] != '@') return "";
  size_t end = text.find('@', 1);
  return end == std::string::npos ? "" : text.substr(1, end - 1);
}

Counted countIndependently(const std::string& gedUtf8, const std::string& report, const std::string& treeList) {
  Counted c;
  std::map<std::string, int32_t> treeOf;
  std::istringstream in(report);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) treeOf[reportLineXref(line)] = std::stoi(line.substr(0, 8));
  std::vector<std::string> list = splitLines(treeList);
  for (size_t i = 0; i + 1 < list.size(); i += 2) c.first[std::stoi(list[i])] = list[i + 1].substr(0, list[i + 1].find(' '));
  // The report shows the first letters of a long key.
  auto listed = [&](const std::string& key) {
    auto at = treeOf.find(key.substr(0, REPORT_XREF_WIDTH));
    return at == treeOf.end() ? 0 : at->second;
  };
  std::map<std::string, int32_t> familyTree;
  std::set<std::string> families;
  std::string record, tag;
  for (const std::string& l : splitLines(gedUtf8)) {
    std::istringstream words(l);
    std::string level, first, second;
    words >> level >> first >> second;
    if (level == "0") {
      record = keyAt(first);
      tag = second;
      if (record.empty()) continue;
      if (tag == "INDI" && listed(record)) ++c.individuals, ++c.people[listed(record)];
      if (tag == "FAM") families.insert(record);
      continue;
    }
    if (record.empty()) continue;
    std::string other = keyAt(second);
    bool member = tag == "FAM" && (first == "HUSB" || first == "WIFE" || first == "CHIL");
    bool link = tag == "INDI" && (first == "FAMS" || first == "FAMC");
    if (other.empty() || !(member || link)) continue;
    std::string fam = member ? record : other, person = member ? other : record;
    if (listed(person) && !familyTree.count(fam)) familyTree[fam] = listed(person);
  }
  for (const auto& [fam, tree] : familyTree)
    if (families.count(fam)) ++c.families[tree], ++c.linkedFamilies;
  return c;
}

// The summary made in the walk of the list of trees, checked against the report and the
// tree list that walk wrote and against the one made without them.
// graphBudget 0: the trees marked by walking the file rather than over its graph.
void expectRowsAsCounted(const std::string& path, size_t graphBudget = ReportRequest{}.graphBudget) {
  SCOPED_TRACE(path + (graphBudget ? "" : ", walked"));
  ReportRequest request;
  request.graphBudget = graphBudget;
  GedFile file(path.c_str());
  ASSERT_TRUE(file.problem().empty()) << file.problem();
  TreeSummaryCollector collector(file.index());
  trees_test::RecordingReporter reporter;
  ASSERT_TRUE(createTreeReport(file, request, reporter, nullptr, nullptr, nullptr, &collector));
  TreeSummary s = collector.finish(file, reporter);
  Counted c = countIndependently(readFile(file.source().readPath()), readFile("tree.out"), readFile("splitall.in"));
  EXPECT_EQ(s.people, c.individuals);
  EXPECT_EQ(s.families, c.linkedFamilies);
  EXPECT_EQ(s.trees, c.first.size());
  uint64_t people = 0, families = 0;
  for (const TreeSummaryRow& row : s.rows) {
    EXPECT_EQ(row.people, c.people[row.tree]) << "tree " << row.tree;
    EXPECT_EQ(row.families, c.families[row.tree]) << "tree " << row.tree;
    EXPECT_EQ(row.firstXref, c.first[row.tree]) << "tree " << row.tree;
    EXPECT_GE(row.generations, 1u);
    people += row.people;
    families += row.families;
  }
  EXPECT_EQ(people, s.people);
  EXPECT_EQ(families, s.families);
  for (size_t i = 1; i < s.rows.size(); ++i) EXPECT_GE(s.rows[i - 1].people, s.rows[i].people);
  uint64_t inClasses = 0;
  for (const TreeSizeClass& k : s.histogram) inClasses += k.people;
  EXPECT_EQ(inClasses, s.people);

  TreeSummary alone = summarizeTrees(file, request, reporter);
  ASSERT_EQ(alone.rows.size(), s.rows.size());
  for (size_t i = 0; i < s.rows.size(); ++i) {
    EXPECT_EQ(alone.rows[i].tree, s.rows[i].tree);
    EXPECT_EQ(alone.rows[i].people, s.rows[i].people);
    EXPECT_EQ(alone.rows[i].generations, s.rows[i].generations);
    EXPECT_EQ(alone.rows[i].surnames, s.rows[i].surnames);
  }
}

TEST_F(TreeSummaryTest, RowsMatchTheReportOnGeneratedFiles) {
  // Equal trees, trees of very different sizes with strays, long xrefs, CR line ends and
  // a file large enough to be read in parts.
  for (const char* options : {"--individuals 600 --trees 4 --seed 3", "--tree-weights 200,20,1,1,1 --individuals 900",
                              "--individuals 500 --trees 5 --xref-style long --eol cr",
                              "--individuals 60000 --trees 7 --eol lf"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(generateGedcom(options, "gen.ged"));
    expectRowsAsCounted("gen.ged");
    expectRowsAsCounted("gen.ged", 0);
  }
}

TEST_F(TreeSummaryTest, RowsMatchTheReportOnExports) {
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  for (const char* name : {"ancestry.ged", "ansi_1252.ged", "big_record.ged", "escapes.ged", "fam_first.ged",
                           "gedcom7.ged", "ibmpc_437.ged", "lf_utf8.ged", "mac_cr_ansel.ged", "mac_cr_utf8.ged",
                           "macintosh.ged", "utf16be_bom.ged", "utf16le_bom.ged", "utf16le_nobom.ged"})
    expectRowsAsCounted(exports + name);
  expectRowsAsCounted(fixture("one_sided.ged"));
  expectRowsAsCounted(fixture("one_sided.ged"), 0);
  expectRowsAsCounted(fixture("report.ged"));
}

// Everything a summary holds, as text.
std::string wholeSummary(const TreeSummary& s) {
  std::ostringstream out;
  out << s.people << " people, " << s.families << " families, " << s.trees << " trees, " << s.singles << " single\n";
  for (const TreeSizeClass& k : s.histogram) out << k.from << ": " << k.trees << " trees, " << k.people << "\n";
  for (const TreeSummaryRow& r : s.rows)
    out << r.tree << " " << r.people << " " << r.families << " " << r.generations << " " << treeYearsText(r) << " ["
        << treeSurnamesText(r) << "] " << r.firstXref << " " << r.firstName << "\n";
  return out.str();
}

// Records that test how the summary past the map tells each family's tree and generations:
// a family no one names whose members are in two trees (the first it names decides, and its
// date counts there), a family only its members name (its date counts nowhere), a family only
// another pointer names (in no tree), a family whose husband is a family, a line of 300
// generations, 300 people alone and a record after the trailer.
std::string oddFamilies() {
  std::string t = "0 HEAD\n1 CHAR UTF-8\n";
  t += "0 @A1@ INDI\n1 NAME Ada /North/\n0 @B1@ INDI\n1 NAME Bo /South/\n1 ASSO @F3@\n";
  t += "0 @F1@ FAM\n1 WIFE @B1@\n1 HUSB @A1@\n1 MARR\n2 DATE 1600\n";
  t += "0 @C1@ INDI\n1 NAME Cy /West/\n1 FAMS @F2@\n0 @F2@ FAM\n1 MARR\n2 DATE 1500\n";
  t += "0 @F3@ FAM\n1 MARR\n2 DATE 1400\n";
  for (int g = 1; g <= 300; ++g) {
    std::string n = std::to_string(g);
    t += "0 @L" + n + "@ INDI\n1 NAME L" + n + " /Line/\n";
    if (g > 1) t += "1 FAMC @G" + std::to_string(g - 1) + "@\n";
    if (g < 300) t += "1 FAMS @G" + n + "@\n";
  }
  for (int g = 1; g < 300; ++g) {
    std::string n = std::to_string(g);
    t += "0 @G" + n + "@ FAM\n1 HUSB @L" + n + "@\n1 CHIL @L" + std::to_string(g + 1) + "@\n";
  }
  for (int k = 1; k <= 300; ++k) t += "0 @S" + std::to_string(k) + "@ INDI\n1 NAME Sol /Alone/\n";
  t += "0 @D1@ INDI\n1 NAME Dag /Up/\n1 FAMC @F4@\n0 @F4@ FAM\n1 HUSB @F5@\n1 CHIL @D1@\n";
  t += "0 @F5@ FAM\n1 HUSB @D2@\n0 @D2@ INDI\n1 NAME Dan /Up/\n1 FAMS @F5@\n";
  return t + "0 TRLR\n0 @Z1@ INDI\n1 NAME After /Trailer/\n";
}

// The summary past the map is made from the records' numbers in the file, not their keys:
// the same as with every key in memory.
TEST_F(TreeSummaryTest, PastTheMapTheSummaryIsTheSameAsWithTheMap) {
  writeFile("odd.ged", oddFamilies());
  std::vector<std::string> paths{"odd.ged", fixture("summary.ged"), fixture("one_sided.ged"), fixture("report.ged")};
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  for (const char* name : {"ancestry.ged", "fam_first.ged", "gedcom7.ged", "mac_cr_utf8.ged", "utf16le_bom.ged"})
    paths.push_back(exports + name);
  const char* generated[] = {"--individuals 3000 --trees 4 --seed 3", "--tree-weights 200,20,1,1,1 --individuals 2000",
                             "--individuals 2000 --trees 5 --xref-style long --eol cr",
                             "--individuals 60000 --trees 7 --eol lf"};
  for (size_t k = 0; k < std::size(generated); ++k) {
    paths.push_back("gen" + std::to_string(k) + ".ged");
    ASSERT_TRUE(generateGedcom(generated[k], paths.back()));
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    GedFile mapped(path.c_str(), SIZE_MAX);
    GedFile onDisk(path.c_str(), 0);
    ASSERT_TRUE(mapped.problem().empty()) << mapped.problem();
    ASSERT_TRUE(mapped.index().allMapped());
    ASSERT_FALSE(onDisk.index().allMapped());
    RecordingReporter reporter;
    std::string withMap = wholeSummary(summarizeTrees(mapped, {}, reporter));
    EXPECT_EQ(wholeSummary(summarizeTrees(onDisk, {}, reporter)), withMap);
    ReportRequest inParts;  // a small file read in parts as a large one is
    inParts.graphParts = 3;
    EXPECT_EQ(wholeSummary(summarizeTrees(onDisk, inParts, reporter)), withMap);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"gen0.ged", "gen1.ged", "gen2.ged", "gen3.ged", "odd.ged"}));
}

TEST_F(TreeSummaryTest, AFileWithoutIndividualsFailsAsTheListOfTreesDoes) {
  GedFile file((std::string(STIRPEX_TEST_FIXTURES) + "/exports/no_individuals.ged").c_str());
  EXPECT_EQ(thrownText([&] { summarizeTrees(file, {}, screen); }).rfind("failed: ", 0), 0u);
  EXPECT_TRUE(files().empty());
}

}  // namespace
