// Fixed limits of the family-tree engine, each tried at, one under and one
// over its size: the 300-byte line, the xref key, the 40-character own xref,
// the report's 8/20/35 columns, the split-all name template of 79 characters
// and the start line of the tree list, the dialog record's fields, the sort's
// paths and the 16-bit generations. Run under AddressSanitizer in CI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/reader.h"
#include "core/reporter.h"
#include "index/ged_file.h"
#include "trees/report_format.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_line.h"
#include "trees/tree_report.h"
#include "support/test_support.h"

using namespace stirpex;
using namespace stirpex::index;
using namespace stirpex::trees;
using stirpex::trees::Direction;
using stirpex::trees::Spouses;

namespace fs = std::filesystem;

namespace {

std::string join(const std::vector<std::string>& lines, const char* eol = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += l + eol;
  return out;
}

// Xrefs defined by level-0 lines, and xrefs named by pointer values, of a GEDCOM text.
void xrefsOf(const std::string& text, std::set<std::string>* defined, std::set<std::string>* named) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) continue;
    size_t q = line.find_first_not_of("0123456789", p);
    if (q == std::string::npos || q == p) continue;
    q = line.find_first_not_of(" \t", q);
    if (q == std::string::npos) continue;
    if (line[p] == '0' && line[q] == '@') {
      defined->insert(line.substr(q + 1, line.find('@', q + 1) - q - 1));
      continue;
    }
    size_t tagEnd = line.find_first_of(" \t\r", q);
    if (tagEnd == std::string::npos) continue;
    size_t v = line.find_first_not_of(" \t", tagEnd);
    if (v != std::string::npos && line[v] == '@' && v + 1 < line.size() && line[v + 1] != '#')
      named->insert(line.substr(v + 1, line.find('@', v + 1) - v - 1));
  }
}

// Every pointer of a new GEDCOM file names a record in it.
::testing::AssertionResult selfContained(const std::string& text) {
  std::set<std::string> defined, named;
  xrefsOf(text, &defined, &named);
  for (const auto& x : named)
    if (!defined.count(x)) return ::testing::AssertionFailure() << "pointer to missing @" << x << "@";
  return ::testing::AssertionSuccess();
}

// A reporter that keeps what the engine says.
class KeepingReporter : public stirpex::core::Reporter {
 public:
  std::vector<std::string> shown;
  void error(const std::string& text) override {
    shown.push_back(text);
    std::fprintf(stderr, "[%s]\n", text.c_str());
  }
  void notice(const std::string& text) override { shown.push_back(text); }

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

class TreesBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("bounds_trees_");
    dir_ = scratch_->path().string();
  }
  void TearDown() override {
    scratch_.reset();
  }

  // Splits source from xref into fileName; the new file's bytes ("" when none was made).
  std::string split(const std::string& source, const std::string& xref, int32_t generations = 50,
                    Direction direction = Direction::All, Spouses spouses = Spouses::All,
                    const std::string& fileName = "new.ged") {
    stirpex::trees::SplitRequest request{xref, fileName, {}};
    request.walk.generations = generations;
    request.walk.direction = direction;
    request.walk.spouses = spouses;
    GedFile file(source.c_str());
    stirpex::trees::splitTree(file, request, screen_);
    std::string out = fs::exists(fileName) ? readFile(fileName) : "";
    fs::remove(fileName);
    return out;
  }
  // Files in the scratch folder other than those named.
  std::vector<std::string> strayFiles(const std::set<std::string>& expected) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      if (!expected.count(n) && e.is_regular_file()) out.push_back(n);
    }
    return out;
  }

  std::optional<ScratchDir> scratch_;
  std::string dir_;
  KeepingReporter screen_;
};

const char* kHead[] = {"0 HEAD", "1 SOUR BOUNDS", "1 CHAR ASCII"};

std::vector<std::string> head() { return {std::begin(kHead), std::end(kHead)}; }

// A family: father @<f>@, mother @<m>@, child @<c>@ in family @<fam>@.
std::vector<std::string> family(const std::string& f, const std::string& m, const std::string& c,
                                const std::string& fam) {
  return {"0 @" + f + "@ INDI", "1 NAME Father /" + f + "/", "1 FAMS @" + fam + "@",
          "0 @" + m + "@ INDI", "1 NAME Mother /" + m + "/", "1 FAMS @" + fam + "@",
          "0 @" + c + "@ INDI", "1 NAME Child /" + c + "/",  "1 FAMC @" + fam + "@",
          "0 @" + fam + "@ FAM", "1 HUSB @" + f + "@",       "1 WIFE @" + m + "@",
          "1 CHIL @" + c + "@"};
}

// ---------------------------------------------------------------------------

// The xref key keeps at most 299 characters and never writes past the 300-byte buffer.
TEST(TreeLineBounds, StripXrefAroundTheLineSize) {
  for (size_t n : {1u, 298u, 299u, 300u, 301u, 5000u}) {
    SCOPED_TRACE(n);
    std::string key(n, 'K');
    std::vector<char> out(TREE_LINE_SIZE);  // exactly the buffer, so ASan sees an overrun
    stripXref(out.data(), ("  @" + key + "@ INDI").c_str());
    EXPECT_EQ(std::string(out.data()), key.substr(0, TREE_LINE_MAX));
    stripXref(out.data(), key.c_str());
    EXPECT_EQ(std::string(out.data()), key.substr(0, TREE_LINE_MAX));
  }
}

// Each report column is exactly its width: shorter texts padded on the left, longer cut.
TEST(ReportBounds, ColumnsAtTheirWidths) {
  struct Row {
    std::string tree, xref, name;
  };
  auto text = [](size_t n, char c) { return std::string(n, c); };
  for (const Row& r : {Row{text(7, '1'), text(19, 'X'), text(34, 'N')},
                       Row{text(8, '2'), text(20, 'X'), text(35, 'N')},
                       Row{text(9, '3'), text(21, 'X'), text(36, 'N')},
                       Row{"", "", ""}, Row{text(300, '4'), text(300, 'Y'), text(3000, 'M')}}) {
    SCOPED_TRACE(r.tree.size());
    std::string line = reportLine(r.tree.c_str(), r.xref.c_str(), r.name.c_str());
    ASSERT_EQ(line.size(), REPORT_LINE_SIZE);
    auto column = [&](size_t from, size_t width, const std::string& value) {
      std::string want = value.size() >= width ? value.substr(0, width)
                                               : std::string(width - value.size(), ' ') + value;
      EXPECT_EQ(line.substr(from, width), want);
    };
    column(0, 8, r.tree);
    column(9, 20, r.xref);
    column(30, 35, r.name);
    EXPECT_EQ(line.substr(65), "\r\n");
    EXPECT_EQ(line[8], ' ');
    EXPECT_EQ(line[29], ' ');
  }
}

// The first four characters of the template's file-name part, within its 79 characters.
TEST(SplitAllBounds, NameTemplate) {
  struct Row {
    std::string nameTemplate, stem;
  };
  const std::string dir74 = "/" + std::string(72, 'd') + "/";  // 74 characters
  for (const Row& r : {Row{"Computer Generated", "Comp"}, Row{"ab", "ab"}, Row{"", ""},
                       Row{"/x/y/abcdefghij.ged", "abcd"}, Row{"c:\\gen\\famtree.ged", "famt"},
                       Row{dir74 + "wxyz", "wxyz"},     // 78 characters
                       Row{dir74 + "wxyzq", "wxyz"},    // 79
                       Row{dir74 + "wxyzqr", "wxyz"}}) {  // 80
    SCOPED_TRACE(r.nameTemplate.size());
    EXPECT_EQ(splitAllStem(r.nameTemplate.c_str()), r.stem);
  }
  for (size_t n : {81u, 100u, 5000u}) {
    std::string stem = splitAllStem(std::string(n, 'T').c_str());
    EXPECT_LE(stem.size(), 4u);
  }
  EXPECT_EQ(splitAllName("Comp", 0), "CompAA.AAA");
  EXPECT_EQ(splitAllName("Comp", 1), "CompAA.AAB");
  EXPECT_EQ(splitAllName("Comp", 25), "CompAA.AAZ");
  EXPECT_EQ(splitAllName("Comp", 26), "CompAA.ABA");
  EXPECT_EQ(splitAllName("Comp", 26L * 26 * 26 * 26 * 26 - 1), "CompZZ.ZZZ");
  EXPECT_EQ(splitAllName("", 0), "AA.AAA");
}

// The number of generations is a 16-bit value; its doubled limit must not wrap into
// "nothing followed" for numbers of 16384 and more.
TEST_F(TreesBounds, GenerationsAroundTheSixteenBitLimit) {
  std::vector<std::string> g = head();
  // A line of descent: I0 married into F0 with child I1, who is the father of F1, ...
  const int depth = 40;
  for (int i = 0; i < depth; ++i) {
    std::string f = "I" + std::to_string(i), c = "I" + std::to_string(i + 1);
    std::string m = "W" + std::to_string(i), fam = "F" + std::to_string(i);
    g.insert(g.end(), {"0 @" + f + "@ INDI", "1 FAMS @" + fam + "@"});
    if (i > 0) g.push_back("1 FAMC @F" + std::to_string(i - 1) + "@");
    g.insert(g.end(), {"0 @" + m + "@ INDI", "1 FAMS @" + fam + "@", "0 @" + fam + "@ FAM",
                       "1 HUSB @" + f + "@", "1 WIFE @" + m + "@", "1 CHIL @" + c + "@"});
  }
  g.insert(g.end(), {"0 @I" + std::to_string(depth) + "@ INDI", "1 FAMC @F" + std::to_string(depth - 1) + "@",
                     "0 TRLR"});
  writeFile("chain.ged", join(g));
  const std::string whole = split("chain.ged", "I0", 2000);
  ASSERT_TRUE(selfContained(whole));
  ASSERT_NE(whole.find("@I40@ INDI"), std::string::npos);
  for (int32_t n : {16383, 16384, 16385, 20000, 32767, 99999999, INT32_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(split("chain.ged", "I0", n), whole);
  }
}

// Lines of 297 to 302 bytes and far longer ones are copied byte for byte.
TEST_F(TreesBounds, LongLinesCopiedWhole) {
  for (const char* eol : {"\r\n", "\n"}) {
    std::vector<std::string> g = head();
    g.insert(g.end(), {"0 @I1@ INDI", "1 NAME Long /Lines/", "1 NOTE @N1@"});
    std::vector<std::string> note = {"0 @N1@ NOTE start"};
    for (size_t n : {297u, 298u, 299u, 300u, 301u, 302u, 598u, 599u, 600u, 2000u}) {
      std::string line = "1 CONT ";
      while (line.size() < n) line += static_cast<char>('a' + line.size() % 26);
      note.push_back(line);
    }
    g.insert(g.end(), note.begin(), note.end());
    g.push_back("0 TRLR");
    writeFile("long.ged", join(g, eol));
    std::string out = split("long.ged", "I1");
    SCOPED_TRACE(eol[0] == '\r' ? "crlf" : "lf");
    EXPECT_NE(out.find(join(note, eol)), std::string::npos) << "the note record is not copied whole";
    EXPECT_TRUE(selfContained(out));
  }
}

// A long line whose 300th byte begins "0 @": the rest of the line is no record of its own.
// (Cut into 299-byte pieces, its second piece looks like a level-0 line.)
TEST_F(TreesBounds, LongLineWhosePieceLooksLikeARecord) {
  std::vector<std::string> g = head();
  g.insert(g.end(), {"0 @I1@ INDI", "1 NAME Piece /Test/", "1 NOTE @N1@"});
  std::string cont = "1 CONT ";
  while (cont.size() < TREE_LINE_MAX) cont += 'p';
  cont += "0 @I9@ INDI trailing words";
  std::vector<std::string> note = {"0 @N1@ NOTE start", cont, "1 CONT the end of the note"};
  g.insert(g.end(), note.begin(), note.end());
  g.insert(g.end(), {"0 @I9@ INDI", "1 NAME Other /Person/", "0 TRLR"});
  writeFile("piece.ged", join(g));
  std::string out = split("piece.ged", "I1");
  EXPECT_NE(out.find(join(note)), std::string::npos) << "the note record lost its tail";
  EXPECT_EQ(out.find("Other /Person/"), std::string::npos) << "an unconnected individual came in";
}

// Own xrefs of up to 40 characters ("@" + 38 + "@") keep the back pointer of a
// direct-line split; longer ones may lose it but the new file stays self-contained.
// The family's xref is the long one: the child entered from it points back to it.
TEST_F(TreesBounds, OwnXrefAroundForty) {
  for (size_t n : {10u, 37u, 38u, 39u, 40u, 41u, 60u, 290u}) {
    SCOPED_TRACE(n);
    std::string c = "C" + std::string(n - 1, 'c');
    std::string m = "M" + std::string(n - 1, 'm');
    std::string fam = "S" + std::string(n - 1, 's');
    std::vector<std::string> g = head();
    for (auto& l : family("F1", m, c, fam)) g.push_back(l);
    g.push_back("0 TRLR");
    writeFile("own.ged", join(g));
    std::string out = split("own.ged", "F1", 50, Direction::Descendants, Spouses::Direct);
    EXPECT_TRUE(selfContained(out));
    EXPECT_NE(out.find("@" + c + "@ INDI"), std::string::npos) << "the child is missing";
    EXPECT_EQ(out.find("@" + m + "@ INDI"), std::string::npos) << "the spouse came in";
    EXPECT_NE(out.find("1 HUSB @F1@"), std::string::npos) << "back pointer to the father dropped";
    if (n <= 38) {
      EXPECT_NE(out.find("1 FAMC @" + fam + "@"), std::string::npos) << "back pointer dropped";
    }
  }
}

// The report's xref and name columns cut long values; the report is still sorted whole.
TEST_F(TreesBounds, ReportCutsLongXrefsAndNames) {
  std::vector<std::string> g = head();
  const std::string key21 = "I" + std::string(20, '9');  // 21 characters
  const std::string key20 = "I" + std::string(19, '8');
  const std::string name36 = std::string(30, 'n') + " /Abcd/";
  g.insert(g.end(), {"0 @" + key21 + "@ INDI", "1 NAME " + name36, "0 @" + key20 + "@ INDI",
                     "1 NAME " + std::string(35, 'z'), "0 @I1@ INDI", "1 NAME " + std::string(34, 'y'),
                     "0 TRLR"});
  writeFile("cut.ged", join(g));
  {
    GedFile file("cut.ged");
    stirpex::trees::createTreeReport(file, {}, screen_);
  }
  std::string report = readFile("tree.out");
  EXPECT_NE(report.find(" " + key21.substr(0, 20) + " " + name36.substr(0, 35) + "\n"),
            std::string::npos);
  EXPECT_NE(report.find(" " + key20 + " " + std::string(35, 'z') + "\n"), std::string::npos);
  EXPECT_NE(report.find(std::string(19, ' ') + "I1  " + std::string(34, 'y') + "\n"), std::string::npos);
  EXPECT_EQ(report.size(), 67u + 3 * 66u);
  auto stray = strayFiles({"cut.ged", "tree.out", "splitall.in"});
  EXPECT_TRUE(stray.empty()) << stray.front();
}

// Tree-list start lines around the 19 characters of the original reading limit: every
// tree still gets its own file, started from its own first individual.
TEST_F(TreesBounds, SplitAllStartLineLengths) {
  for (size_t n : {9u, 10u, 11u, 15u, 30u, 37u}) {
    SCOPED_TRACE(n);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    std::vector<std::string> g = head();
    std::vector<std::string> firsts;
    for (char t : {'a', 'b', 'c'}) {
      std::string stem(1, static_cast<char>(std::toupper(t)));
      auto key = [&](char role) { return stem + std::string(n - 2, t) + role; };
      firsts.push_back(key('f'));
      for (auto& l : family(key('f'), key('m'), key('c'), key('s'))) g.push_back(l);
    }
    g.push_back("0 TRLR");
    writeFile("list.ged", join(g));
    GedFile file("list.ged");
    stirpex::trees::createTreeReport(file, {}, screen_);
    stirpex::trees::splitAllTrees(file, {}, screen_);
    const char* names[] = {"CompAA.AAA", "CompAA.AAB", "CompAA.AAC"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(fs::exists(names[i])) << names[i];
      std::string out = readFile(names[i]);
      EXPECT_NE(out.find("0 @" + firsts[i] + "@ INDI"), std::string::npos) << names[i];
      EXPECT_TRUE(selfContained(out));
    }
    EXPECT_FALSE(fs::exists("CompAA.AAD"));
  }
}

// A start of many blanks before its xref and a new file named by a long path in deep folders:
// neither is cut.
TEST_F(TreesBounds, LongStartAndNewFileName) {
  std::vector<std::string> g = head();
  for (auto& l : family("I1", "I2", "I3", "F1")) g.push_back(l);
  g.push_back("0 TRLR");
  writeFile("full.ged", join(g));
  std::string xref = std::string(200, ' ') + "@I3@";
  std::string folders = std::string(100, 'd') + "/" + std::string(100, 'e');
  fs::create_directories(folders);
  std::string name = folders + "/" + std::string(200, 'n') + ".ged";
  std::string out = split("full.ged", xref, 50, Direction::All, Spouses::All, name);
  EXPECT_NE(out.find("@I1@ INDI"), std::string::npos);
  EXPECT_TRUE(selfContained(out));
}

// The sort's sibling files beside a report whose folder path is far longer than 80 bytes.
TEST_F(TreesBounds, ReportInADeepFolder) {
  std::vector<std::string> g = head();
  for (int i = 0; i < 400; ++i) {  // 400 report lines: two sort blocks, so the merge runs
    std::string n = std::to_string(i);
    g.insert(g.end(), {"0 @I" + n + "@ INDI", "1 NAME Person /N" + n + "/"});
  }
  g.push_back("0 TRLR");
  writeFile("deep.ged", join(g));
  fs::path deep = fs::path(dir_) / std::string(90, 'a') / std::string(90, 'b');
  fs::create_directories(deep);
  std::string report = (deep / "tree.out").string();
  {
    GedFile file("deep.ged");
    stirpex::trees::createTreeReport(file, {report}, screen_);
  }
  EXPECT_EQ(readFile(report).size(), 67u + 400 * 66u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(deep))
    if (e.path().filename() != "tree.out") left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
