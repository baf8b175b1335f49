// stirpex-gen, the generator of large test files: the same bytes for the same
// options and seed, well-formed GEDCOM whose pointers all name records, the trees
// asked for (as the batch companion lists them), and the content of real files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "trees_test_support.h"

namespace {

using trees_test::readFile;

// Exit status of a shell command.
int run(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Line {
  int level = -1;
  std::string xref, tag, value;
};

// The lines of a GEDCOM text split at eol, each parsed into level, xref, tag and value.
std::vector<Line> parse(const std::string& text, const std::string& eol) {
  std::vector<Line> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(eol, pos);
    EXPECT_NE(end, std::string::npos) << "last line without its end";
    if (end == std::string::npos) end = text.size();
    std::istringstream fields(text.substr(pos, end - pos));
    Line l;
    fields >> l.level;
    std::string word;
    fields >> word;
    if (word.size() > 2 && word.front() == '@' && word.back() == '@') {
      l.xref = word.substr(1, word.size() - 2);
      fields >> word;
    }
    l.tag = word;
    std::getline(fields >> std::ws, l.value);
    out.push_back(l);
    pos = end + eol.size();
  }
  return out;
}

// Checks the structure of a generated file; records, when given, gets the tag of every
// record by its xref.
void expectWellFormed(const std::string& text, const std::string& eol, size_t individuals,
                      std::map<std::string, std::string>* records = nullptr) {
  EXPECT_EQ(text.find(eol == "\n" ? "\r" : "\n\n"), std::string::npos) << "a line end of the other kind";
  if (eol == "\r\n") {
    for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
      EXPECT_EQ(text[p - 1], '\r') << "bare LF at " << p;
  }
  std::vector<Line> lines = parse(text, eol);
  std::map<std::string, std::string> tags;
  std::vector<std::string> pointers;
  int previous = 0;
  size_t people = 0;
  for (const Line& l : lines) {
    EXPECT_GE(l.level, 0);
    EXPECT_LE(l.level, previous + 1) << l.tag;
    previous = l.level;
    EXPECT_FALSE(l.tag.empty());
    if (!l.xref.empty()) {
      EXPECT_EQ(l.level, 0);
      EXPECT_TRUE(tags.emplace(l.xref, l.tag).second) << "twice: " << l.xref;
    }
    if (l.tag == "INDI") ++people;
    if (l.value.size() > 2 && l.value.front() == '@' && l.value.back() == '@')
      pointers.push_back(l.value.substr(1, l.value.size() - 2));
  }
  for (const std::string& p : pointers) EXPECT_TRUE(tags.count(p)) << "@" << p << "@ names no record";
  if (records) *records = tags;
  EXPECT_EQ(people, individuals);
  EXPECT_EQ(text.rfind("0 HEAD" + eol, 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 6 - eol.size()), "0 TRLR" + eol);
  EXPECT_NE(text.find(eol + "1 CHAR UTF-8" + eol), std::string::npos);
  // The submitter the header names follows the header, as in real exports.
  auto named = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.tag == "SUBM"; });
  ASSERT_NE(named, lines.end()) << "no submitter named in the header";
  EXPECT_EQ(named->level, 1);
  size_t subm = text.find(eol + "0 " + named->value + " SUBM" + eol);
  EXPECT_NE(subm, std::string::npos);
  EXPECT_EQ(text.find(eol + "0 ", 0), subm);
}

// The number of individuals in each tree that the batch companion lists for the file.
std::map<size_t, size_t> individualsPerTree(const std::string& file) {
  EXPECT_EQ(run(std::string(STIRPEX_BATCH_BIN) + " trees " + file + " > /dev/null 2>&1"), 0);
  std::istringstream report(readFile("tree.out"));
  std::string heading, line;
  std::getline(report, heading);
  std::map<size_t, size_t> people;
  while (std::getline(report, line)) {
    std::istringstream fields(line);
    size_t tree = 0;
    std::string key;
    fields >> tree >> key;
    if (key[0] == 'I') ++people[tree];
  }
  return people;
}

class GeneratorTest : public ::testing::Test {
 protected:
  ScratchDir scratch_{"gen_test_"};
};

TEST_F(GeneratorTest, SameOptionsAndSeedGiveTheSameBytes) {
  for (const char* options : {"--individuals 1500 --trees 3", "--individuals 500 --xref-style long --eol lf"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(generateGedcom(options, "a.ged"));
    ASSERT_TRUE(generateGedcom(options, "b.ged"));
    ASSERT_TRUE(generateGedcom(std::string(options) + " --seed 2", "c.ged"));
    EXPECT_EQ(readFile("a.ged"), readFile("b.ged"));
    EXPECT_NE(readFile("a.ged"), readFile("c.ged"));
    EXPECT_EQ(run(std::string(STIRPEX_GEN_BIN) + " " + options + " > d.ged"), 0);
    EXPECT_EQ(readFile("d.ged"), readFile("a.ged")) << "standard output";
  }
}

// Every file is well formed, and the batch companion lists the trees asked for: as many,
// of the sizes asked, each started by its founder (individuals are numbered tree by tree).
TEST_F(GeneratorTest, FilesAreWellFormedWithTheTreesAsked) {
  struct Case {
    const char* options;
    std::vector<size_t> sizes;
    const char* eol;
  };
  const Case cases[] = {
      {"", std::vector<size_t>(8, 125), "\r\n"},
      {"--individuals 3000 --trees 5 --seed 11", std::vector<size_t>(5, 600), "\r\n"},
      {"--individuals 2000 --tree-weights 20,40,40 --eol lf", {400, 800, 800}, "\n"},
      {"--individuals 10 --tree-weights 1,1000,1", {1, 8, 1}, "\r\n"},
      {"--individuals 7 --trees 7 --seed 4", std::vector<size_t>(7, 1), "\r\n"},
      {"--individuals 2 --trees 1", {2}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    size_t individuals = 0;
    for (size_t n : c.sizes) individuals += n;
    ASSERT_TRUE(generateGedcom(std::string(c.options) + (c.eol[0] == '\n' ? " --eol lf" : ""), "g.ged"));
    expectWellFormed(readFile("g.ged"), c.eol, individuals);
    std::map<size_t, size_t> people = individualsPerTree("g.ged");
    std::string expectedList;
    size_t founder = 1;
    for (size_t t = 0; t < c.sizes.size(); ++t) {
      EXPECT_EQ(people[t + 1], c.sizes[t]) << "tree " << t + 1;
      expectedList += std::to_string(t + 1) + "\r\n@I" + std::to_string(founder) + "@ INDI" + c.eol;
      founder += c.sizes[t];
    }
    EXPECT_EQ(people.size(), c.sizes.size());
    EXPECT_EQ(readFile("splitall.in"), expectedList);
  }
}

// What real exports have: accented names, dates and places of births, deaths and
// marriages, sources cited, notes over CONC and CONT lines, remarriages, large
// families, and trees many generations deep.
TEST_F(GeneratorTest, ContentIsThatOfRealFiles) {
  ASSERT_TRUE(generateGedcom("--individuals 3000 --trees 2", "g.ged"));
  std::string text = readFile("g.ged");
  expectWellFormed(text, "\r\n", 3000);
  std::map<std::string, size_t> tags;
  std::map<std::string, std::string> famc, husbandOf;  // person -> family; family -> husband
  std::map<std::string, size_t> spouseFamilies, children;
  bool accented = false;
  std::string record;
  for (const Line& l : parse(text, "\r\n")) {
    if (l.level == 0) record = l.xref;
    ++tags[std::to_string(l.level) + " " + l.tag];
    if (l.tag == "NAME" && l.level == 1)
      for (unsigned char ch : l.value) accented |= ch >= 0x80;
    if (l.tag == "FAMC") famc[record] = l.value.substr(1, l.value.size() - 2);
    if (l.tag == "FAMS") ++spouseFamilies[record];
    if (l.tag == "HUSB") husbandOf[record] = l.value.substr(1, l.value.size() - 2);
    if (l.tag == "CHIL") ++children[record];
  }
  EXPECT_TRUE(accented);
  for (const char* tag : {"1 NAME", "2 GIVN", "2 SURN", "1 SEX", "1 BIRT", "1 DEAT", "1 MARR", "2 DATE",
                          "2 PLAC", "2 SOUR", "3 PAGE", "1 NOTE", "2 CONC", "2 CONT", "1 CONC", "1 CONT",
                          "0 SOUR", "1 TITL", "0 NOTE", "0 FAM", "1 HUSB", "1 WIFE", "1 CHIL", "1 FAMC",
                          "1 FAMS"})
    EXPECT_GT(tags[tag], 0u) << tag;
  EXPECT_GT(tags["0 SOUR"], 20u);
  EXPECT_GT(tags["0 NOTE"], 20u);
  size_t remarried = 0, large = 0;
  for (auto& [who, n] : spouseFamilies) remarried += n > 1;
  for (auto& [family, n] : children) large += n >= 5;
  EXPECT_GT(remarried, 10u);
  EXPECT_GT(large, 10u);
  // Generations: the longest line of fathers above anyone.
  size_t deepest = 0;
  for (auto& [person, family] : famc) {
    size_t depth = 1;
    for (std::string p = person; famc.count(p) && husbandOf.count(famc[p]); p = husbandOf[famc[p]]) ++depth;
    deepest = std::max(deepest, depth);
  }
  EXPECT_GE(deepest, 6u);
  EXPECT_LE(deepest, 40u);
}

// Ancestry's style: a letter and twelve digits, every record its own number, the same trees.
TEST_F(GeneratorTest, LongXrefsAreTwelveDigitNumbers) {
  ASSERT_TRUE(generateGedcom("--individuals 1000 --trees 4 --xref-style long", "g.ged"));
  std::map<std::string, std::string> records;
  expectWellFormed(readFile("g.ged"), "\r\n", 1000, &records);
  EXPECT_GT(records.size(), 1000u);
  for (auto& [xref, tag] : records) {
    EXPECT_EQ(xref.size(), 13u) << xref;
    EXPECT_EQ(xref.find_first_not_of("0123456789", 1), std::string::npos) << xref;
  }
  EXPECT_EQ(individualsPerTree("g.ged"), (std::map<size_t, size_t>{{1, 250}, {2, 250}, {3, 250}, {4, 250}}));
}

// The forms of real exports: CR-only lines, UTF-16 of either order with or without a
// byte-order mark; the same text as the UTF-8 file but for its line ends and CHAR line.
TEST_F(GeneratorTest, CrLinesAndUtf16HoldTheSameText) {
  const std::string options = "--individuals 300 --trees 2 --eol lf";
  ASSERT_TRUE(generateGedcom(options, "plain.ged"));
  std::string plain = readFile("plain.ged");
  ASSERT_TRUE(generateGedcom("--individuals 300 --trees 2 --eol cr", "cr.ged"));
  std::string cr = plain;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  EXPECT_TRUE(readFile("cr.ged") == cr);
  std::string unicode = plain;
  unicode.replace(unicode.find("\n1 CHAR UTF-8\n"), 14, "\n1 CHAR UNICODE\n");
  const struct {
    const char* options;
    const char* iconvName;
    const char* bom;
  } forms[] = {{"--encoding utf-16le --bom", "UTF-16LE", "\xFF\xFE"},
               {"--encoding utf-16be --bom", "UTF-16BE", "\xFE\xFF"},
               {"--encoding utf-16le", "UTF-16LE", ""}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.options);
    ASSERT_TRUE(generateGedcom(options + " " + f.options, "wide.ged"));
    std::string wide = readFile("wide.ged");
    ASSERT_EQ(wide.compare(0, std::strlen(f.bom), f.bom), 0);
    ASSERT_EQ(run("iconv -f " + std::string(f.iconvName) + " -t UTF-8 wide.ged > back.ged"), 0);
    EXPECT_TRUE(readFile("back.ged") == (*f.bom ? "\xEF\xBB\xBF" : "") + unicode);
  }
}

TEST_F(GeneratorTest, WrongCommandLinesAreRefusedAndWriteNothing) {
  for (const char* args : {"--individuals 0", "--individuals many", "--trees 0", "--individuals 3 --trees 4",
                           "--eol mac", "--encoding utf-32", "--xref-style odd", "--tree-weights 1,,2", "--tree-weights 0",
                           "--trees 2 --tree-weights 1,2,3", "--bogus 1", "--seed", "--seed -1"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(std::string(STIRPEX_GEN_BIN) + " " + args + " -o x.ged 2> err.txt"), 2);
    EXPECT_NE(readFile("err.txt").find("usage: stirpex-gen"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("x.ged"));
  }
  EXPECT_EQ(run(std::string(STIRPEX_GEN_BIN) + " -o no/such/folder/x.ged 2> err.txt"), 1);
  EXPECT_EQ(readFile("err.txt").rfind("stirpex-gen: cannot create no/such/folder/x.ged: ", 0), 0u);
  EXPECT_EQ(run(std::string(STIRPEX_GEN_BIN) + " --help > help.txt"), 0);
  EXPECT_EQ(readFile("help.txt").rfind("usage: stirpex-gen", 0), 0u);
}

}  // namespace
