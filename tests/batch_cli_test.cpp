// The batch companion driven as a program: its command line, exit statuses,
// messages, and the pointers of every file it splits, on generated files, our
// fixtures of real exports and, when they stand beside the repository, the real files.
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees_test_support.h"

using namespace stirpex;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

struct BatchRun {
  int status;
  std::string out, err;
};

class BatchCli : public TreesTest {
 public:
  // prefix: shell words before the program (limits, variables).
  BatchRun batch(const std::string& args, const std::string& prefix = "") {
    std::string command = prefix + std::string(STIRPEX_BATCH_BIN) + " " + args + " >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    BatchRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile("out.txt"), readFile("err.txt")};
    std::remove("out.txt");
    std::remove("err.txt");
    return r;
  }
};

// The xref keys of the records of a file, and of every pointer in it.
struct Pointers {
  std::set<std::string> records;
  std::vector<std::string> pointers;
};

Pointers scan(const std::string& path) {
  Pointers p;
  TreeInput input(path.c_str());
  char line[TREE_LINE_SIZE], key[TREE_LINE_SIZE];
  while (input.readLine(line) > 0) {
    if (zeroLine(line) && recordXref(line)) {
      stripXref(key, recordXref(line));
      p.records.insert(key);
    }
    if (const char* link = xrefLine(line)) {
      stripXref(key, link);
      p.pointers.push_back(key);
    }
  }
  return p;
}

// Every pointer of the split names a record of the split, or named none in the source.
void expectSelfContained(const std::string& split, const Pointers& source) {
  Pointers out = scan(split);
  EXPECT_FALSE(out.records.empty()) << split;
  for (const auto& key : out.pointers)
    EXPECT_TRUE(out.records.count(key) || !source.records.count(key))
        << split << ": @" << key << "@";
  for (const auto& key : out.records)
    EXPECT_TRUE(source.records.count(key)) << split << ": " << key;
}

const char kUsageStart[] = "usage: stirpex-batch trees FILE [REPORT]\n";

TEST_F(BatchCli, CommandLineErrorsGiveUsageAndStatusTwo) {
  BatchRun help = batch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(kUsageStart, 0), 0u);
  for (const char* args :
       {"", "frobnicate x.ged", "split x.ged", "trees", "trees a b c",
        "split x.ged I1 --direction sideways", "split x.ged I1 --spouses",
        "split-all x.ged --output y.ged",
        "split x.ged I1 --living hidden", "split-all x.ged --living", "split x.ged I1 --details some",
        "split-all x.ged --details", "find x.ged", "find x.ged a b"}) {
    BatchRun r = batch(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(kUsageStart), std::string::npos) << args;
  }
  BatchRun bad = batch("split x.ged '' --generations 0");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "Bad Cross Reference Field\nBad \"Number of Generations\" Field: 0\n");
}

TEST_F(BatchCli, SplitWritesWhatTheEngineWrites) {
  std::filesystem::copy_file(fixture("family.ged"), "family.ged");
  BatchRun r = batch("split family.ged ' @I3@' --output all.ged");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("all.ged"), readFile(fixture("family_I3_all.ged")));
  r = batch("split family.ged I3 --generations 1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile("Tree.ged"), readFile(fixture("family_I3_gen1.ged")));
  r = batch("split family.ged I1 --direction descendants --spouses direct --output d.ged");
  EXPECT_EQ(recordMap(readFile("d.ged"))["F1"],
            "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 CHIL @I3@\r\n1 CHIL @I6@\r\n");
  EXPECT_EQ(readFile("family.ged"), readFile(fixture("family.ged")));
}

// --generations takes a positive decimal integer, 16,384 or more meaning every generation;
// anything else is refused as the dialog refuses it, with exit status 2 and nothing written.
TEST_F(BatchCli, GenerationsMeanWhatTheySayOrAreRefused) {
  std::filesystem::copy_file(fixture("family.ged"), "family.ged");
  for (const char* refused : {"0", "-1", "-5", "3x", "99999999999999999999", "' 7'", "''"}) {
    SCOPED_TRACE(refused);
    BatchRun r = batch(std::string("split family.ged I3 --output g.ged --generations ") + refused);
    EXPECT_EQ(r.status, 2);
    std::string typed = refused[0] == '\'' ? std::string(refused + 1, std::strlen(refused) - 2) : refused;
    EXPECT_EQ(r.err, "Bad \"Number of Generations\" Field: " + typed + "\n");
    EXPECT_FALSE(std::filesystem::exists("g.ged"));
    r = batch(std::string("split-all family.ged --generations ") + refused);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(std::filesystem::exists("splitall.out"));
  }
  // Every generation: the whole tree, as a limit beyond its depth gives it.
  const std::string whole = readFile(fixture("family_I3_all.ged"));
  for (const char* all : {"16384", "40000", "2147483647"}) {
    BatchRun r = batch(std::string("split family.ged I3 --output g.ged --generations ") + all);
    EXPECT_EQ(r.status, 0) << all << ": " << r.err;
    EXPECT_EQ(readFile("g.ged"), whole) << all;
  }
  BatchRun r = batch("split family.ged I3 --output g.ged --generations 1");
  EXPECT_EQ(readFile("g.ged"), readFile(fixture("family_I3_gen1.ged")));
}

// A new file named by a path of hundreds of characters, in folders far below this one.
TEST_F(BatchCli, SplitWritesToALongPathInADeepFolder) {
  std::filesystem::copy_file(fixture("family.ged"), "family.ged");
  std::string folder;
  for (int depth = 0; depth < 12; ++depth) folder += std::string(20, char('a' + depth)) + "/";
  std::filesystem::create_directories(folder);
  const std::string name = folder + std::string(300 - folder.size() - 4, 'n') + ".ged";
  ASSERT_EQ(name.size(), 300u);
  BatchRun r = batch("split family.ged I3 --output " + name);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(name), readFile(fixture("family_I3_all.ged")));
}

// A start xref far longer than the dialog's field was (GEDCOM 7 sets no limit) is split
// whole, as typed or between "@" signs; it is listed in the tree list whole, and split all
// writes its tree.
TEST_F(BatchCli, SplitStartsFromAnXrefOfAnyLength) {
  const std::string a = "I" + std::string(198, '7') + "1", f = "F" + std::string(45, '7');
  writeFile("long.ged", lines({"0 HEAD", "0 @" + a + "@ INDI", "1 NAME Long /Xref/", "1 FAMS @" + f + "@",
                               "0 @" + f + "@ FAM", "1 HUSB @" + a + "@", "0 @I2@ INDI", "1 NAME Other /One/",
                               "0 TRLR"}));
  const std::string kept = lines({"0 HEAD", "0 @" + a + "@ INDI", "1 NAME Long /Xref/", "1 FAMS @" + f + "@",
                                  "0 @" + f + "@ FAM", "1 HUSB @" + a + "@", "0 TRLR"});
  for (const std::string& typed : {a, "@" + a + "@", "  " + a}) {
    BatchRun r = batch("split long.ged '" + typed + "' --output t.ged");
    EXPECT_EQ(r.status, 0) << typed << ": " << r.err;
    EXPECT_EQ(readFile("t.ged"), kept) << typed;
  }
  BatchRun r = batch("split long.ged " + a + "9 --output u.ged");  // one more: no such record
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Seek error in jumpRecord\nno record " + a + "9 in long.ged\n"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("u.ged"));
  r = batch("split-all long.ged");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@" + a + "@ INDI\r\n2\r\n@I2@ INDI\r\n");
  EXPECT_EQ(readFile("CompAA.AAA"), kept);
}

// A record whose xref is far longer than a record of the index on disk holds is found by
// show and find as any other, with the xref map and with every xref on disk.
TEST_F(BatchCli, ShowAndFindReachALongXref) {
  const std::string a = "I" + std::string(199, '4');
  writeFile("long.ged", lines({"0 HEAD", "1 CHAR UTF-8", "0 @" + a + "@ INDI", "1 NAME Long /Xref/", "0 @I2@ INDI",
                               "1 NAME Other /One/", "0 TRLR"}));
  const std::string grammar = std::string(STIRPEX_TEST_FIXTURES) + "/../../data/RECORD.GRM";
  for (const char* memory : {"", "STIRPEX_INDEX_MEMORY=0 "}) {
    SCOPED_TRACE(memory);
    BatchRun shown = batch("show long.ged " + a + " --grammar " + grammar, memory);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Long /Xref/"), std::string::npos) << shown.out;
    BatchRun found = batch("find long.ged long", memory);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out.substr(0, a.size() + 1), a + "\t") << found.out;
  }
}

// A family whose xrefs are longer than any line a reader of a few hundred bytes holds is one
// tree to every job: the list, find, show, a split and split all each reach every person
// through the long xrefs, with the xref map and with every xref on disk.
TEST_F(BatchCli, EveryJobFollowsXrefsOfAnyLength) {
  const std::string grammar = std::string(STIRPEX_TEST_FIXTURES) + "/../../data/RECORD.GRM";
  for (size_t length : {298u, 400u, 5000u}) {
    SCOPED_TRACE(length);
    const std::string child = "I" + std::string(length - 1, 'c'), family = "F" + std::string(length - 1, 'f');
    const std::string text = lines({"0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Ann /Lee/", "1 FAMS @" + family + "@",
                                    "0 @" + family + "@ FAM", "1 WIFE @I1@", "1 CHIL @" + child + "@", "0 @" + child + "@ INDI",
                                    "1 NAME Cy /Long/", "1 FAMC @" + family + "@", "0 TRLR"});
    writeFile("long.ged", text);
    for (const char* memory : {"", "STIRPEX_INDEX_MEMORY=0 "}) {
      SCOPED_TRACE(memory);
      BatchRun r = batch("trees long.ged", memory);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(readFile("splitall.in"), "1\r\n@I1@ INDI\r\n");
      EXPECT_NE(readFile("tree.out").find("Cy /Long/"), std::string::npos) << readFile("tree.out");
      BatchRun found = batch("find long.ged cy", memory);
      EXPECT_EQ(found.out, child + "\tCy Long\t\t\n") << found.err;
      BatchRun shown = batch("show long.ged " + child + " --grammar " + grammar, memory);
      EXPECT_NE(shown.out.find("Ann /Lee/"), std::string::npos) << shown.out;  // the mother, by the long FAMC
      r = batch("split long.ged I1 --output t.ged", memory);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(readFile("t.ged"), text);
      r = batch("split-all long.ged", memory);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(readFile("CompAA.AAA"), text);
      EXPECT_FALSE(std::filesystem::exists("CompAA.AAB"));
      std::filesystem::remove("CompAA.AAA");
    }
  }
}

// An xref defined twice is the record its last level-0 line begins to every job: the list,
// find, show, a split and split all take that one, its family link from the other side
// included, and never the first; the warning names the xref and both lines' places, once
// for each duplicate. With the xref map and with every xref on disk.
TEST_F(BatchCli, ADuplicatedXrefIsTheSameRecordToEveryJob) {
  const std::vector<std::string> head = {"0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Ann /Old/", "1 NOTE @N1@"};
  const std::vector<std::string> rest = {"0 @I2@ INDI", "1 NAME Bob /Lee/", "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @I2@",
                                         "1 WIFE @I1@", "0 @N1@ NOTE old", "0 @I1@ INDI", "1 NAME Ann /New/",
                                         "0 @I3@ INDI", "1 NAME Cy /Lee/", "0 @I3@ INDI", "1 NAME Cy /Lee/", "0 TRLR"};
  std::vector<std::string> all = head;
  all.insert(all.end(), rest.begin(), rest.end());
  const std::string text = lines(all);
  writeFile("dup.ged", text);
  auto at = [&](const std::string& line, size_t from = 0) { return std::to_string(text.find(line + "\r\n", from)); };
  const std::string warning = "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred\nThe first xref defined twice: @I1@, at byte " +
                              at("0 @I1@ INDI") + " and at byte " + at("0 @I1@ INDI", text.find("Ann /Old/")) +
                              "; the last definition is taken. (2 times)\n";
  const std::string grammar = std::string(STIRPEX_TEST_FIXTURES) + "/../../data/RECORD.GRM";
  for (const char* memory : {"", "STIRPEX_INDEX_MEMORY=0 "}) {
    SCOPED_TRACE(memory);
    BatchRun r = batch("trees dup.ged", memory);
    EXPECT_EQ(r.err, warning);
    const std::string report = readFile("tree.out");
    EXPECT_NE(report.find("Ann /New/"), std::string::npos) << report;
    EXPECT_EQ(report.find("Old"), std::string::npos) << report;
    EXPECT_EQ(report.find("N1"), std::string::npos) << report;  // the note only the first copy names
    EXPECT_EQ(readFile("splitall.in"), "1\r\n@I2@ INDI\r\n2\r\n@I3@ INDI\r\n");
    EXPECT_EQ(batch("find dup.ged ann", memory).out, "I1\tAnn New\t\t\n");
    EXPECT_EQ(batch("find dup.ged cy", memory).out, "I3\tCy Lee\t\t\n");
    BatchRun shown = batch("show dup.ged I1 --grammar " + grammar, memory);
    EXPECT_NE(shown.out.find("Ann /New/"), std::string::npos) << shown.out;
    const std::string family = lines({"0 HEAD", "1 CHAR UTF-8", "0 @I2@ INDI", "1 NAME Bob /Lee/", "1 FAMS @F1@",
                                      "0 @F1@ FAM", "1 HUSB @I2@", "1 WIFE @I1@", "0 @I1@ INDI", "1 NAME Ann /New/",
                                      "0 TRLR"});
    r = batch("split dup.ged I2 --output t.ged", memory);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(recordMap(readFile("t.ged")), recordMap(family));
    r = batch("split-all dup.ged", memory);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(recordMap(readFile("CompAA.AAA")), recordMap(family));
    std::filesystem::remove("CompAA.AAA");
    std::filesystem::remove("CompAA.AAB");
  }
}

// Pointer lines to records of source, in each record of text, by the record's key.
std::map<std::string, int> pointersInto(const std::string& text, const std::set<std::string>& source) {
  std::map<std::string, int> counts;
  char key[TREE_LINE_SIZE];
  for (const auto& [record, body] : recordMap(text)) {
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) {
      const char* link = xrefLine(line.c_str());
      if (link && source.count((stripXref(key, link), key))) ++counts[record];
    }
  }
  return counts;
}

// The pointers a split says it dropped (0 when it says nothing of them).
int droppedSaid(const std::string& err) {
  size_t at = err.find(" left out of the");
  if (at == std::string::npos) return 0;
  size_t start = err.rfind('\n', at);
  return std::stoi(err.substr(start == std::string::npos ? 0 : start + 1));
}

// The pointers of the source's records that a new file leaves out with what they name.
int droppedFrom(const std::string& written, const std::string& sourceText, const std::set<std::string>& source) {
  std::map<std::string, int> before = pointersInto(sourceText, source), after = pointersInto(written, source);
  int dropped = 0;
  for (const auto& [record, body] : recordMap(written)) dropped += before[record] - after[record];
  return dropped;
}

// Every pointer of a narrowed split or split all names a record of its file or is counted as
// dropped in what the run says (and in splitall.out); a run that drops none says nothing, as
// split all with whole trees does. (deep_60's 60 generations pass a single split's default.)
TEST_F(BatchCli, SplitsCountThePointersTheyDrop) {
  for (const char* name : {"family.ged", "one_sided.ged", "deep_60.ged"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(fixture(name), name, std::filesystem::copy_options::overwrite_existing);
    const std::string text = readFile(name);
    const Pointers source = scan(name);
    const size_t indi = text.rfind("0 @", text.find("@ INDI")) + 3;  // the first individual
    const std::string start = text.substr(indi, text.find('@', indi) - indi);
    for (const char* options : {"", "--generations 1", "--generations 3 --spouses direct",
                                "--direction ancestors --spouses direct", "--direction descendants", "--living omit"}) {
      SCOPED_TRACE(options);
      BatchRun r = batch(std::string("split ") + name + " " + start + " --output t.ged " + options);
      ASSERT_EQ(r.status, 0) << r.err;
      int dropped = droppedFrom(readFile("t.ged"), text, source.records);
      EXPECT_EQ(droppedSaid(r.err), dropped) << r.err;
      EXPECT_EQ(r.err.find("dropped") != std::string::npos, dropped > 0) << r.err;
    }
    for (const char* options : {"", "--generations 1"}) {
      SCOPED_TRACE(options);
      BatchRun r = batch(std::string("split-all ") + name + " " + options);
      ASSERT_EQ(r.status, 0) << r.err;
      int dropped = 0;
      for (const auto& e : std::filesystem::directory_iterator(".")) {
        if (e.path().filename().string().rfind("CompAA.", 0) != 0) continue;
        dropped += droppedFrom(readFile(e.path().string()), text, source.records);
        std::filesystem::remove(e.path());
      }
      EXPECT_EQ(droppedSaid(r.err), dropped) << r.err;
      const std::string list = readFile("splitall.out");
      EXPECT_EQ(list.find("dropped") != std::string::npos, dropped > 0) << list;
      if (!*options) EXPECT_EQ(dropped, 0);
    }
  }
}

// What the commands print must all reach standard output: a full disk there is a failure
// with its reason, not exit status 0 and a list cut short.
TEST_F(BatchCli, StandardOutputThatCannotBeWrittenFails) {
  std::filesystem::copy_file(fixture("family.ged"), "family.ged");
  const std::string grammar = std::string(STIRPEX_TEST_FIXTURES) + "/../../data/RECORD.GRM";
  for (const std::string& args : {std::string("find family.ged ''"), "show family.ged I1 --grammar '" + grammar + "'",
                                  std::string("--help")}) {
    int raw = std::system((std::string(STIRPEX_BATCH_BIN) + " " + args + " >/dev/full 2>err.txt").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 255) << args;
    EXPECT_EQ(readFile("err.txt"), "stirpex-batch: writing the standard output: No space left on device\n") << args;
  }
}

TEST_F(BatchCli, FindListsMatchesAsTabSeparatedRowsInNameOrder) {
  writeFile("people.ged", lines({"0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Jürgen /Müller/", "1 BIRT",
                                 "2 DATE ABT 1801", "1 DEAT", "2 DATE 3 MAY 1870", "0 @I2@ INDI",
                                 "1 NAME Anna /Muller/", "0 @I3@ INDI", "1 NAME Max /Meyer/", "0 TRLR"}));
  BatchRun r = batch("find people.ged MULLER");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "I2\tAnna Muller\t\t\nI1\tJürgen Müller\t1801\t1870\n");
  r = batch("find people.ged 'jurgen m'");
  EXPECT_EQ(r.out, "I1\tJürgen Müller\t1801\t1870\n");
  r = batch("find people.ged Schmidt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // A UTF-16 export is searched through its UTF-8 copy; Æ folds to ae, Ł to l.
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  r = batch("find " + exports + "utf16le_bom.ged aegir");
  EXPECT_EQ(r.out, "I4\tÆgir Þórsson\t\t\n");
  r = batch("find " + exports + "utf16le_bom.ged 'LUKASZ MULLER'");
  EXPECT_EQ(r.out, "I3\tŁukasz Müller-Wang\t\t\n");
  EXPECT_EQ(batch("find " + exports + "not_gedcom.ged a").status, 1);
}

// find's TSV is its rows under a heading; its JSON, parsed back by Python's own reader, holds
// the same rows, quotes, backslashes and every letter as they were.
TEST_F(BatchCli, FindFormatsHoldTheRowsOfItsText) {
  writeFile("people.ged", lines({"0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Jürgen \"Jo\" /Müller/", "1 BIRT",
                                 "2 DATE ABT 1801", "0 @I2@ INDI", "1 NAME Anna C:\\back /Muller/", "1 DEAT",
                                 "2 DATE 1870", "0 @I3@ INDI", "1 NAME 王 /Müller/", "0 TRLR"}));
  BatchRun text = batch("find people.ged muller");
  ASSERT_EQ(text.status, 0) << text.err;
  BatchRun tsv = batch("find people.ged muller --format tsv");
  EXPECT_EQ(tsv.status, 0);
  EXPECT_EQ(tsv.out, "XREF\tNAME\tBIRTH\tDEATH\n" + text.out);
  EXPECT_EQ(batch("find people.ged muller --format text").out, text.out);
  BatchRun json = batch("find people.ged muller --format json");
  EXPECT_EQ(json.status, 0);
  writeFile("found.json", json.out);
  ASSERT_EQ(std::system("python3 -c \"import json; d = json.load(open('found.json', encoding='utf-8')); "
                        "print(d['file']); [print(p['xref'], p['name'], p['birth'], p['death'], sep='\\t') "
                        "for p in d['people']]\" > parsed.txt"),
            0);
  EXPECT_EQ(readFile("parsed.txt"), "people.ged\n" + text.out);
  BatchRun none = batch("find people.ged nobody --format json");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "{\"file\": \"people.ged\", \"people\": []}\n");
  EXPECT_EQ(batch("find people.ged muller --format xml").status, 2);
  EXPECT_EQ(batch("find people.ged muller --output x").status, 2);
}

// True when text holds a byte a terminal acts on (a control other than tab and line feed).
bool holdsControl(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return true;
  return false;
}

TEST_F(BatchCli, FindAndShowSendNoControlToTheTerminal) {
  // An xref that retitles a terminal, a name that colours it, a note that rings it.
  const std::string xref = "I\x1b]0;owned\x07";
  writeFile("esc.ged", lines({"0 HEAD", "1 CHAR UTF-8", "0 @" + xref + "@ INDI", "1 NAME Jo\x1b[31m /Smith/",
                              "1 BIRT", "2 DATE 1900", "1 NOTE ring\x07", "0 TRLR"}));
  BatchRun found = batch("find esc.ged smith");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_FALSE(holdsControl(found.out)) << found.out;
  EXPECT_EQ(found.out, "I\u241b]0;owned\u2407\tJo\u241b[31m Smith\t1900\t\n");
  BatchRun shown = batch("show esc.ged \"$X\" --grammar " + std::string(STIRPEX_TEST_FIXTURES) + "/../../data/RECORD.GRM",
                         "X=$(printf 'I\\033]0;owned\\007'); ");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Smith"), std::string::npos);
  EXPECT_FALSE(holdsControl(shown.out)) << shown.out;
}

TEST_F(BatchCli, SummaryGivesItsGoldenTextAndTsvAndJsonOfTheSameRows) {
  writeFile("summary.ged", readFile(fixture("summary.ged")));
  BatchRun text = batch("summary summary.ged");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, readFile(fixture("summary_text.out")));
  EXPECT_EQ(batch("summary summary.ged --format text").out, text.out);
  BatchRun tsv = batch("summary summary.ged --format tsv");
  EXPECT_EQ(tsv.status, 0);
  EXPECT_EQ(tsv.out, readFile(fixture("summary_tsv.out")));
  // The JSON read back by another parser gives the TSV's rows and the text's totals.
  BatchRun json = batch("summary summary.ged --format json");
  EXPECT_EQ(json.status, 0);
  writeFile("summary.json", json.out);
  ASSERT_EQ(std::system("python3 -c \"import json; d = json.load(open('summary.json', encoding='utf-8')); "
                        "t = d['totals']; print(d['file'], t['people'], t['families'], t['trees'], "
                        "t['people_in_trees_of_one']); "
                        "[print(r['tree'], r['people'], r['families'], r['generations'], r['first_year'] or '', "
                        "r['last_year'] or '', ', '.join(r['surnames']), r['first_person']['xref'], "
                        "r['first_person']['name'], sep='\\t') for r in d['trees']]; "
                        "[print(h['from'], h['to'], h['trees'], h['people']) for h in d['histogram']]\" > parsed.txt"),
            0);
  std::string rows = tsv.out.substr(tsv.out.find('\n') + 1);
  EXPECT_EQ(readFile("parsed.txt"), "summary.ged 11 5 3 1\n" + rows + "1 9 3 11\n");
  // Nothing is written beside the file: the summary is only read.
  EXPECT_FALSE(std::filesystem::exists("tree.out"));
  EXPECT_FALSE(std::filesystem::exists("splitall.in"));
}

TEST_F(BatchCli, SummaryRefusesWhatTheOtherCommandsRefuse) {
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  struct Case {
    std::string args;
    int status;
  } cases[] = {{"summary", 2},
               {"summary " + fixture("summary.ged") + " --format xml", 2},
               {"summary " + fixture("summary.ged") + " --format", 2},
               {"summary " + fixture("summary.ged") + " extra", 2},
               {"summary missing.ged", 1},
               {"summary " + exports + "not_gedcom.ged", 1},
               {"summary " + exports + "no_individuals.ged", 1}};
  for (const Case& c : cases) {
    BatchRun run = batch(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_NE(run.err, "") << c.args;
  }
}

TEST_F(BatchCli, SummarySendsNoControlToTheTerminal) {
  const std::string xref = "I\x1b]0;owned\x07";
  writeFile("esc.ged", lines({"0 HEAD", "1 CHAR UTF-8", "0 @" + xref + "@ INDI", "1 NAME Jo /Sm\x1b[31mith/",
                              "0 TRLR"}));
  for (const char* format : {"text", "tsv", "json"}) {
    BatchRun run = batch(std::string("summary esc.ged --format ") + format);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Sm\u241b[31mith"), std::string::npos) << format << ": " << run.out;
    EXPECT_FALSE(holdsControl(run.out)) << format << ": " << run.out;
  }
}

// Folders nested below the current one until the innermost's absolute path is length
// characters long; their names, outermost first.
std::vector<std::string> nestFolders(size_t length) {
  std::vector<std::string> names;
  std::string top = std::filesystem::current_path().string();
  size_t at = top.size();
  while (at + 1 < length) {
    std::string name(std::min<size_t>(200, length - at - 1), 'd');
    std::filesystem::create_directory(name);
    EXPECT_EQ(::chdir(name.c_str()), 0);
    names.push_back(name);
    at += 1 + name.size();
  }
  EXPECT_EQ(::chdir(top.c_str()), 0);
  return names;
}

TEST_F(BatchCli, AWorkingFolderTooLongToNameGivesTheSystemsReason) {
  std::vector<std::string> folders = nestFolders(4090);
  std::string inside;
  for (const std::string& name : folders) inside += (inside.empty() ? "" : "/") + name;
  writeFile(inside + "/f.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME Ann /Long/", "0 TRLR"}));
  // A file beside an output cannot be named there: that is the reason, not a clash of names.
  for (const char* command : {"trees f.ged", "split-all f.ged"}) {
    std::string err = std::filesystem::current_path().string() + "/err.txt";
    int raw = std::system(("cd " + inside + " && " + STIRPEX_BATCH_BIN + " " + command + " 2>" + err).c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 255) << command;
    EXPECT_EQ(readFile("err.txt"), "Could Not Open A File.\ncreating tree.out: File name too long\n") << command;
  }
  // Removed from the inside out: the whole path is too long for one call.
  for (size_t i = 0; i + 1 < folders.size(); ++i) EXPECT_EQ(::chdir(folders[i].c_str()), 0);
  std::filesystem::remove_all(folders.back());
  for (size_t i = folders.size() - 1; i-- > 0;) {
    EXPECT_EQ(::chdir(".."), 0);
    std::filesystem::remove_all(folders[i]);
  }
}

// A note whose continuation lines repeat its xref, as Family Tree Maker for Mac writes them:
// only its level-0 line defines it, so a split copies the note whole after its own level-0
// line, and the repeats are said once with their count.
TEST_F(BatchCli, OnlyLevelZeroLinesDefineRecords) {
  const std::vector<std::string> note = {"0 @N1@ NOTE First line", "1 @N1@ CONT second line",
                                         "1 @N1@ CONT third line"};
  std::vector<std::string> text = {"0 HEAD", "0 @I1@ INDI", "1 NAME Ann /Note/", "1 NOTE @N1@", "0 @I2@ INDI",
                                   "1 NAME Bob /Other/"};
  text.insert(text.end(), note.begin(), note.end());
  text.push_back("0 TRLR");
  writeFile("notes.ged", lines(text));
  BatchRun r = batch("split notes.ged I1 --output ann.ged");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "A line below level 0 begins with a cross-reference: it defines no record and is read by its tag and "
            "value. (2 times)\n");
  EXPECT_EQ(readFile("ann.ged"), lines({"0 HEAD", "0 @I1@ INDI", "1 NAME Ann /Note/", "1 NOTE @N1@", note[0], note[1],
                                        note[2], "0 TRLR"}));
  // Bob's tree is his alone: the repeats are no records of another tree.
  EXPECT_EQ(batch("trees notes.ged").status, 0);
  EXPECT_EQ(readFile("splitall.in").find("N1"), readFile("splitall.in").rfind("N1"));
}

// A NAME continued on a CONC line is one name to show and to find.
TEST_F(BatchCli, NameContinuedOnConcIsShownAndFoundWhole) {
  // The piece ends inside the two bytes of "ü": joined before it is decoded.
  writeFile("conc.ged", lines({"0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Hans /Gr\xC3", "2 CONC \xBCnwald/",
                               "0 TRLR"}));
  BatchRun found = batch("find conc.ged grunwald");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "I1\tHans Grünwald\t\t\n");
  BatchRun shown = batch("show conc.ged I1 --grammar " + std::string(STIRPEX_TEST_FIXTURES) + "/../../data/RECORD.GRM");
  EXPECT_NE(shown.out.find("Name:    Hans /Grünwald/\n"), std::string::npos) << shown.out;
}

TEST_F(BatchCli, LivingOptionMakesPeoplePrivateOrLeavesThemOut) {
  // Dates far from the 110-year line, so the result does not depend on the day the test runs.
  writeFile("two.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME Old /One/", "1 BIRT", "2 DATE 1700", "1 FAMS @F1@",
                              "0 @I2@ INDI", "1 NAME New /One/", "1 BIRT", "2 DATE 2000", "1 FAMC @F1@",
                              "0 @F1@ FAM", "1 HUSB @I1@", "1 CHIL @I2@", "0 TRLR"}));
  BatchRun r = batch("split two.ged I1 --living private --output p.ged");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "1 living person was made private.\n");
  EXPECT_EQ(recordMap(readFile("p.ged"))["I2"], "0 @I2@ INDI\r\n1 NAME Living //\r\n1 FAMC @F1@\r\n");
  r = batch("split two.ged I1 --living omit --output o.ged");
  EXPECT_EQ(r.err, "1 living person was left out.\n1 pointer to a record left out of the new file was dropped.\n");
  EXPECT_EQ(recordMap(readFile("o.ged")).count("I2"), 0u);
  EXPECT_EQ(recordMap(readFile("o.ged"))["F1"], "0 @F1@ FAM\r\n1 HUSB @I1@\r\n");
  r = batch("split-all two.ged --living omit");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("1 living person was left out.\n"), std::string::npos);
  EXPECT_EQ(recordMap(readFile("CompAA.AAA")).count("I2"), 0u);
  r = batch("split two.ged I1 --living keep --output k.ged");
  EXPECT_EQ(r.err, "");
  r = batch("split two.ged I1 --output d.ged");
  EXPECT_EQ(readFile("k.ged"), readFile("d.ged"));
  r = batch("split two.ged I1 --details all --output a.ged");
  EXPECT_EQ(readFile("a.ged"), readFile("d.ged"));
  // Minimal details with living people private: the private person as private splits have it.
  r = batch("split two.ged I1 --details minimal --living private --output m.ged");
  EXPECT_EQ(r.err, "1 living person was made private.\n");
  EXPECT_EQ(recordMap(readFile("m.ged"))["I2"], "0 @I2@ INDI\r\n1 NAME Living //\r\n1 FAMC @F1@\r\n");
  EXPECT_EQ(recordMap(readFile("m.ged"))["I1"], "0 @I1@ INDI\r\n1 NAME Old /One/\r\n1 BIRT\r\n2 DATE 1700\r\n1 FAMS @F1@\r\n");
}

TEST_F(BatchCli, MissingStartWarnsAndWritesNothing) {
  BatchRun r = batch("split " + fixture("family.ged") + " I404 --output none.ged");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Seek error in jumpRecord\nno record I404 in " + fixture("family.ged") + "\n");
  EXPECT_FALSE(std::filesystem::exists("none.ged"));
}

TEST_F(BatchCli, TreesWritesTheReportAndTheTreeList) {
  BatchRun r = batch("trees " + fixture("report.ged") + " list.out");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile("list.out"), readFile(fixture("report_tree.out")));
  EXPECT_EQ(readFile("splitall.in"), readFile(fixture("report_splitall.in")));
  r = batch("trees missing.ged");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Could Not Open A File.\nopening missing.ged: No such file or directory\n");
}

// Every file below the current directory: its bytes, or "-> target" for a symbolic link.
std::map<std::string, std::string> tree() {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string name = e.path().lexically_relative(".").string();
    if (e.is_symlink()) out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_regular_file()) out[name] = readFile(name);
  }
  return out;
}

// Outputs that would write over the source or one of its volumes, the report over the tree
// list, and sources called like a list the run writes, under any spelling of their name,
// through a symbolic or a hard link: refused with the message and status 1, and nothing
// written anywhere.
// A split started from a record that is no person is refused on standard error, naming the
// record and its type, with exit status 1 and no file.
TEST_F(BatchCli, StartThatIsNoPersonIsRefused) {
  writeFile("family.ged", readFile(fixture("family.ged")));
  for (const char* start : {"N1", "@S1@"}) {
    BatchRun r = batch(std::string("split family.ged ") + start);
    EXPECT_EQ(r.status, 1) << start;
    EXPECT_EQ(r.err, std::string(start[0] == 'N' ? "N1 is a NOTE" : "S1 is a SOUR") +
                         " record: a split starts from an individual (or a family).\n");
    EXPECT_EQ(files(), std::vector<std::string>{"family.ged"}) << start;
  }
}

TEST_F(BatchCli, OutputsOverTheSourceOrItsListsAreRefused) {
  std::string text = readFile(fixture("family.ged"));
  writeFile("family.ged", text);
  writeVolumes(text, {"0 @I4@"}, {"FAMILY.GED", "FAMILY.G00"});
  writeFile("splitall.in", text);
  writeFile("splitall.out", text);
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("elsewhere");
  std::filesystem::create_symlink("../family.ged", "elsewhere/report.txt");
  std::filesystem::create_hard_link("family.ged", "elsewhere/alias.ged");
  std::filesystem::create_hard_link("FAMILY.G00", "elsewhere/volume.ged");
  std::filesystem::create_symlink("../FAMILY.G00", "elsewhere/volume.lnk");
  std::filesystem::create_symlink("../splitall.in", "elsewhere/list.lnk");
  std::filesystem::create_hard_link("splitall.in", "elsewhere/list.txt");
  const char kReportNoName[] = "The report file needs a name\n";
  const char kReportSource[] = "The report file must not be the open GEDCOM file\n";
  const char kReportList[] = "The report file must not be the tree list splitall.in\n";
  const char kReportVolume[] = "The report file must not be a volume of the open GEDCOM file\n";
  const char kListSource[] = "The tree list splitall.in must not be the open GEDCOM file\n";
  const char kSplitSource[] = "The new GEDCOM file must not be the open GEDCOM file\n";
  const char kSplitVolume[] = "The new GEDCOM file must not be a volume of the open GEDCOM file\n";
  const char kSplitAllSource[] = "The list of new files splitall.out must not be the open GEDCOM file\n";
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"trees family.ged ''", kReportNoName},  // was the whole job, then a fatal rename
      {"trees family.ged family.ged", kReportSource},
      {"trees family.ged ./family.ged", kReportSource},
      {"trees family.ged elsewhere/report.txt", kReportSource},  // a symbolic link to the source
      {"trees family.ged elsewhere/alias.ged", kReportSource},   // a hard link
      {"trees family.ged splitall.in", kReportList},
      {"trees family.ged sub/../splitall.in", kReportList},
      {"trees family.ged elsewhere/list.lnk", kReportList},
      {"trees family.ged elsewhere/list.txt", kReportList},
      {"trees FAMILY.GED FAMILY.G00", kReportVolume},
      {"trees FAMILY.GED family.g00", kReportVolume},
      {"trees FAMILY.GED FAMILY.G07", kReportVolume},  // a volume still to come
      {"trees FAMILY.GED elsewhere/volume.ged", kReportVolume},
      {"trees FAMILY.GED elsewhere/volume.lnk", kReportVolume},
      {"trees splitall.in", kListSource},
      {"split-all splitall.in", kListSource},
      {"split family.ged I3 --output family.ged", kSplitSource},
      {"split family.ged I3 --output elsewhere/report.txt", kSplitSource},
      {"split family.ged I3 --output elsewhere/alias.ged", kSplitSource},
      {"split FAMILY.GED I3 --output FAMILY.G00", kSplitVolume},
      {"split FAMILY.GED I3 --output family.g00", kSplitVolume},
      {"split FAMILY.GED I3 --output sub/../Family.G00", kSplitVolume},
      {"split FAMILY.GED I3 --output FAMILY.G01", kSplitVolume},
      {"split FAMILY.GED I3 --output elsewhere/volume.ged", kSplitVolume},
      {"split FAMILY.GED I3 --output elsewhere/volume.lnk", kSplitVolume},
      {"split-all splitall.out", kSplitAllSource},
  };
  const std::map<std::string, std::string> before = tree();
  for (const Case& c : cases) {
    BatchRun r = batch(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_TRUE(tree() == before) << c.args << ": a file was written or changed";
  }
  // Other names are written as usual.
  EXPECT_EQ(batch("split FAMILY.GED I3 --output other.ged").status, 0);
  EXPECT_EQ(readFile("other.ged"), readFile(fixture("family_I3_all.ged")));
  EXPECT_EQ(batch("trees family.ged sub/list.txt").status, 0);
}

// A fatal error removes the temporary files and makes no output at all.
TEST_F(BatchCli, FatalSortErrorRemovesTemporaryFiles) {
  std::string text = "0 HEAD\r\n";
  for (int k = 1; k <= 2000; ++k) text += "0 @I" + std::to_string(k) + "@ INDI\r\n";
  writeFile("many.ged", text + "0 TRLR\r\n");
  // No file may grow past 10 KB: the unsorted report lines (150 KB) cannot all be
  // written, and the end removes every temporary file.
  BatchRun r = batch("trees many.ged", "trap '' XFSZ; ulimit -f 20; ");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err.rfind("fwrite error in efwrite\n", 0), 0u) << r.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"many.ged"}));
}

// Splits every tree of source into its own file and checks that each is self-contained,
// then the first tree again under narrower options; the source stays as it was.
// Returns the number of files split all wrote.
size_t expectSplitAllSelfContained(BatchCli& cli, const std::string& source) {
  SCOPED_TRACE(source);
  std::string before = readFile(source);
  std::filesystem::create_directory("run");
  std::filesystem::current_path("run");
  BatchRun r = cli.batch("split-all " + source);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("All trees split into separated GEDCOM files"), std::string::npos);
  Pointers original = scan(source);
  size_t splits = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    std::string file = e.path().filename().string();
    if (file.rfind("CompAA.", 0) != 0) continue;
    ++splits;
    expectSelfContained(file, original);
    std::string bytes = readFile(file);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "0 TRLR\r\n") << file;
  }
  // One start line (the first individual's, from its "@") per tree, whatever its line end.
  std::string list = readFile("splitall.in");
  size_t starts = list.rfind('@', 0) == 0;
  for (size_t at = list.find_first_of("\r\n"); at != std::string::npos; at = list.find_first_of("\r\n", at + 1))
    starts += list.compare(at + 1, 1, "@") == 0;
  EXPECT_EQ(splits, starts);
  // The first tree again under the narrower options.
  std::string start = list.substr(list.find('@'), list.find('@', list.find('@') + 1) -
                                                     list.find('@') + 1);
  for (const char* options : {"--direction ancestors --spouses direct",
                              "--direction descendants --spouses direct",
                              "--direction ancestors --spouses all", "--generations 2"}) {
    BatchRun one = cli.batch("split " + source + " " + start + " " + options + " --output one.ged");
    EXPECT_EQ(one.status, 0) << options;
    expectSelfContained("one.ged", original);
  }
  std::filesystem::current_path("..");
  std::filesystem::remove_all("run");
  EXPECT_EQ(readFile(source), before);
  return splits;
}

// The individuals of a file (the keys of its level-0 INDI lines before the trailer, as often
// as they stand).
std::multiset<std::string> individualsOf(const std::string& path) {
  std::multiset<std::string> out;
  TreeInput input(path.c_str());
  char line[TREE_LINE_SIZE], key[TREE_LINE_SIZE];
  while (input.readLine(line) > 0) {
    if (input.piece() || !zeroLine(line)) continue;
    if (isTagInLine(line, "TRLR")) break;
    if (isTagInLine(line, "INDI") && recordKey(line, key)) out.insert(key);
  }
  return out;
}

// The report's trees: the tree number of each key listed (as the report cuts it).
std::map<std::string, std::string> reportTrees(const std::string& report) {
  std::map<std::string, std::string> out;
  std::istringstream in(report);
  std::string line;
  std::getline(in, line);  // the heading
  auto trim = [](std::string text) { return text.erase(0, text.find_first_not_of(' ')); };
  while (std::getline(in, line)) out[trim(line.substr(9, 20))] = trim(line.substr(0, 8));
  return out;
}

// Split all with its defaults, as the property every file must have: each individual of the
// source in exactly one new file, that of its tree in the list of trees, every pointer of each
// file naming a record of it (or none in the source), and a file for every tree.
void expectEachIndividualInTheFileOfItsTree(BatchCli& cli, const std::string& source) {
  SCOPED_TRACE(source);
  std::filesystem::create_directory("prop");
  std::filesystem::current_path("prop");
  BatchRun r = cli.batch("split-all " + source);
  if (r.status == 1 && r.err.find("is not a GEDCOM file") != std::string::npos) {  // refused whole
    EXPECT_FALSE(std::filesystem::exists("splitall.out"));
    std::filesystem::current_path("..");
    std::filesystem::remove_all("prop");
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> trees = reportTrees(readFile("tree.out"));
  Pointers original = scan(source);
  std::multiset<std::string> people = individualsOf(source), written;
  std::istringstream out(readFile("splitall.out"));
  std::string line;
  size_t files = 0;
  for (int skip = 0; skip < 2 && std::getline(out, line); ++skip) {}  // title and heading
  while (std::getline(out, line) && line.size() > 7) {
    std::string tree = line.substr(line.find_first_not_of(' '), 6 - line.find_first_not_of(' '));
    std::string file = line.substr(line.find_first_not_of(' ', 7));
    file.erase(file.find_last_not_of("\r") + 1);
    ++files;
    expectSelfContained(file, original);
    for (const std::string& key : individualsOf(file)) {
      written.insert(key);
      EXPECT_EQ(trees[key.substr(0, 20)], tree) << file << ": " << key << " is of another tree";
    }
  }
  EXPECT_FALSE(std::getline(out, line)) << "no one is left out with the defaults";
  std::set<std::string> distinct(people.begin(), people.end());
  for (const std::string& key : distinct) EXPECT_EQ(written.count(key), 1u) << key;
  EXPECT_EQ(written.size(), distinct.size());
  size_t starts = 0;
  for (size_t at = 0; (at = readFile("splitall.in").find("INDI", at)) != std::string::npos; ++at) ++starts;
  EXPECT_EQ(files, starts) << "a file for every tree";
  std::filesystem::current_path("..");
  std::filesystem::remove_all("prop");
}

// Every GEDCOM fixture but the one without individuals, the UTF-16 ones as their UTF-8
// transcoding (made in the current directory).
std::vector<std::string> fixtureSources() {
  std::vector<std::string> sources;
  for (const auto& e : std::filesystem::recursive_directory_iterator(STIRPEX_TEST_FIXTURES)) {
    std::string path = e.path().string(), name = e.path().filename().string();
    std::string ext = e.path().extension().string();
    if (ext != ".ged" && ext != ".GED") continue;
    if (name == "no_individuals.ged") continue;  // refused, as NotGedcomAndNoIndividualsAreRefused shows
    if (name.find("utf16") != std::string::npos || e.path().parent_path().filename().string().find("utf16") == 0) {
      std::string copy = std::filesystem::absolute("utf8_" + std::to_string(sources.size()) + ".ged").string();
      std::string order = readFile(path).substr(0, 2) == "\xFE\xFF" ? "UTF-16BE" : "UTF-16LE";
      EXPECT_EQ(std::system(("iconv -f " + order + " -t UTF-8 " + path + " > " + copy).c_str()), 0) << path;
      path = copy;
    }
    sources.push_back(path);
  }
  return sources;
}

// The property of split all over every fixture (the UTF-16 ones as their UTF-8 transcoding)
// and over generated files of every kind.
TEST_F(BatchCli, SplitAllPutsEachIndividualInTheFileOfItsTree) {
  std::vector<std::string> sources = fixtureSources();
  const char* generated[] = {"--individuals 3000 --trees 6 --seed 4", "--individuals 900 --tree-weights 1,5 --eol lf",
                             "--individuals 500 --trees 3 --eol cr --xref-style long"};
  for (const char* options : generated) {
    std::string name = std::filesystem::absolute("gen" + std::to_string(sources.size()) + ".ged").string();
    ASSERT_TRUE(generateGedcom(options, name)) << options;
    sources.push_back(name);
  }
  ASSERT_GE(sources.size(), 40u);
  for (const std::string& source : sources) expectEachIndividualInTheFileOfItsTree(*this, source);
}

// A family link stated from one side only counts from either side in a single split too: split
// from any person with every generation and relative, the new file holds the people the list
// of trees puts in that person's tree, and directed splits follow such a link back as they
// would follow the line the other side lacks.
TEST_F(BatchCli, ASingleSplitFollowsFamilyLinksStatedFromOneSide) {
  std::filesystem::copy_file(fixture("one_sided.ged"), "one_sided.ged");
  writeFile("kids.ged", lines({"0 HEAD", "0 @P1@ INDI", "1 NAME Pa /Ek/", "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @P1@",
                               "0 @K1@ INDI", "1 NAME Kid /Ek/", "1 FAMC @F1@", "1 FAMS @F2@", "0 @F2@ FAM",
                               "1 WIFE @K1@", "1 CHIL @G1@", "0 @G1@ INDI", "1 NAME Grand /Ek/", "0 @X1@ INDI",
                               "1 NAME Other /One/", "0 TRLR"}));
  for (const char* name : {"one_sided.ged", "kids.ged"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(batch(std::string("trees ") + name).status, 0);
    std::map<std::string, std::string> trees = reportTrees(readFile("tree.out"));
    for (const auto& [person, tree] : trees) {
      SCOPED_TRACE(person);
      BatchRun r = batch(std::string("split ") + name + " " + person + " --generations all --output t.ged");
      ASSERT_EQ(r.status, 0) << r.err;
      std::set<std::string> want;
      for (const auto& [other, itsTree] : trees)
        if (itsTree == tree) want.insert(other);
      std::multiset<std::string> got = individualsOf("t.ged");
      EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
    }
  }
  const struct {
    const char* file;
    const char* split;
    std::set<std::string> people;
  } cases[] = {
      // Carl and Clara are Anna's children, Hans her husband, each by their own line alone.
      {"one_sided.ged", "W1 --direction descendants", {"W1", "C1", "C3", "H1"}},
      {"one_sided.ged", "W1 --direction descendants --spouses direct", {"W1", "C1", "C3"}},
      {"one_sided.ged", "C3 --direction ancestors --spouses direct", {"C3", "W1", "H1"}},
      {"one_sided.ged", "H2 --direction descendants", {"H2", "W2"}},
      // The kid's family names its child alone; the father names himself in his family alone.
      {"kids.ged", "P1 --direction descendants --spouses direct", {"P1", "K1", "G1"}},
      {"kids.ged", "G1 --direction ancestors --spouses direct", {"G1", "K1", "P1"}},
      {"kids.ged", "K1 --direction descendants --spouses direct --generations 2", {"K1", "G1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.split);
    BatchRun r = batch(std::string("split ") + c.file + " " + c.split + " --output d.ged");
    ASSERT_EQ(r.status, 0) << r.err;
    std::multiset<std::string> got = individualsOf("d.ged");
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.people);
    expectSelfContained("d.ged", scan(c.file));
  }
}

// What a file of minimal details may hold, line by line: the header, one submitter,
// individuals and families with the lines minimal details keep; a text naming the first
// line that breaks that, or "".
std::string minimalDetailsBreach(const std::string& path) {
  static const std::set<std::string> person = {"NAME", "SEX", "BIRT", "CHR", "DEAT", "BURI", "FAMS", "FAMC"};
  static const std::set<std::string> family = {"HUSB", "WIFE", "CHIL", "MARR"};
  static const std::set<std::string> events = {"BIRT", "CHR", "DEAT", "BURI", "MARR"};
  TreeInput input(path.c_str());
  char line[TREE_LINE_SIZE];
  std::string record, parent, tag;
  int names = 0, submitters = 0;
  while (input.readLine(line) > 0) {
    if (input.piece()) continue;
    int level = treeLineLevel(line);
    TreeLineFields f = treeLineFields(line);
    tag = f.hasText ? std::string(f.tag, f.tagLen) : "";
    std::string where = path + ": " + std::string(line, std::strcspn(line, "\r\n"));
    if (level == 0) {
      record = tag, names = 0;
      if (tag == "SUBM" && ++submitters > 1) return where + " (a second submitter)";
      if (tag != "HEAD" && tag != "TRLR" && tag != "INDI" && tag != "FAM" && tag != "SUBM") return where;
      continue;
    }
    if (record != "INDI" && record != "FAM") continue;
    bool continued = tag == "CONC" || tag == "CONT";
    if (level == 1) {
      parent = tag;
      if (!(record == "INDI" ? person : family).count(tag)) return where;
      if (tag == "NAME" && ++names > 1) return where + " (a second NAME)";
    } else if (level == 2 && !continued) {
      bool kept = parent == "NAME" ? (tag == "GIVN" || tag == "SURN") : events.count(parent) && (tag == "DATE" || tag == "PLAC");
      if (!kept) return where;
    } else if (!continued) {
      return where;
    }
  }
  return "";
}

// Split all with minimal details over every fixture and a generated file, alone and with
// living people made private or left out: each file holds only what minimal details keep and
// every pointer names a record of it; with living people kept every individual is written once.
TEST_F(BatchCli, MinimalSplitAllKeepsNamesDatesAndPlacesAndEveryPointerResolves) {
  std::vector<std::string> sources = fixtureSources();
  std::string generated = std::filesystem::absolute("gen.ged").string();
  ASSERT_TRUE(generateGedcom("--individuals 1200 --trees 3 --seed 7", generated));
  sources.push_back(generated);
  for (const std::string& source : sources) {
    for (const char* living : {"keep", "private", "omit"}) {
      SCOPED_TRACE(source + " --living " + living);
      std::filesystem::create_directory("min");
      std::filesystem::current_path("min");
      BatchRun r = batch("split-all " + source + " --details minimal --living " + living);
      if (r.status == 1 && r.err.find("is not a GEDCOM file") != std::string::npos) {  // refused whole
        std::filesystem::current_path("..");
        std::filesystem::remove_all("min");
        break;
      }
      EXPECT_EQ(r.status, 0) << r.err;
      std::multiset<std::string> written;
      for (const auto& e : std::filesystem::directory_iterator(".")) {
        std::string file = e.path().filename().string();
        if (file.rfind("Comp", 0) != 0) continue;
        EXPECT_EQ(minimalDetailsBreach(file), "");
        Pointers p = scan(file);
        for (const std::string& key : p.pointers) EXPECT_TRUE(p.records.count(key)) << file << ": @" << key << "@";
        for (const std::string& key : individualsOf(file)) written.insert(key);
      }
      if (std::string(living) == "keep") {
        std::multiset<std::string> people = individualsOf(source);
        std::set<std::string> distinct(people.begin(), people.end());
        EXPECT_EQ(written, std::multiset<std::string>(distinct.begin(), distinct.end()));
      }
      std::filesystem::current_path("..");
      std::filesystem::remove_all("min");
    }
  }
}

// Generated files of our own in every line end, and the fixtures of real exports' special
// cases: every tree into its own self-contained file, as many files as trees.
TEST_F(BatchCli, SplitAllOnGeneratedFilesAndExports) {
  struct Case {
    const char* options;
    size_t trees;
    bool carriageReturns;  // the LF file made CR-only
  };
  const Case cases[] = {{"--individuals 1500 --trees 4 --seed 3", 4, false},
                        {"--individuals 800 --trees 3 --seed 5 --eol lf", 3, false},
                        {"--individuals 600 --trees 2 --seed 9 --eol lf", 2, true},
                        {"--individuals 700 --tree-weights 1,3,6 --seed 2 --eol lf", 3, false}};
  int n = 0;
  for (const Case& c : cases) {
    std::string name = std::filesystem::absolute("gen" + std::to_string(++n) + ".ged").string();
    ASSERT_TRUE(generateGedcom(c.options, name)) << c.options;
    if (c.carriageReturns) {
      std::string text = readFile(name);
      std::replace(text.begin(), text.end(), '\n', '\r');
      writeFile(name, text);
    }
    EXPECT_EQ(expectSplitAllSelfContained(*this, name), c.trees) << c.options;
  }
  for (const char* name : {"lf_utf8.ged", "fam_first.ged"})
    expectSplitAllSelfContained(*this, std::string(STIRPEX_TEST_FIXTURES) + "/exports/" + name);
}

// A UTF-16 file is split as its UTF-8 transcoding is: each file written, read back as UTF-8,
// is byte for byte that of the same command on the transcoding (made here by the system's
// iconv, a byte-order mark kept as EF BB BF), and the list of trees is the same UTF-8.
// No copy of the transcoding stays behind.
TEST_F(BatchCli, Utf16SplitsHoldTheLinesOfTheirTranscoding) {
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  struct Form {
    const char* name;
    const char* order;
    const char* firstBytes;  // of every file split from it: its mark, or "0" in that order
  };
  for (const Form& form : {Form{"utf16le_bom", "UTF-16LE", "\xFF\xFE"}, Form{"utf16be_bom", "UTF-16BE", "\xFE\xFF"},
                           Form{"utf16le_nobom", "UTF-16LE", "0"}}) {
    const std::string name = form.name, order = form.order;
    SCOPED_TRACE(name);
    std::filesystem::create_directories(name + "/wide");
    std::filesystem::create_directories(name + "/utf8");
    std::filesystem::current_path(name);
    std::filesystem::copy_file(exports + name + ".ged", "wide/source.ged");
    ASSERT_EQ(std::system(("iconv -f " + order + " -t UTF-8 wide/source.ged > utf8/source.ged").c_str()), 0);
    for (const char* dir : {"wide", "utf8"}) {
      std::filesystem::current_path(dir);
      EXPECT_EQ(batch("split-all source.ged").status, 0);
      EXPECT_EQ(batch("split source.ged @I1@ --direction descendants --output down.ged").status, 0);
      std::filesystem::current_path("..");
    }
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator("wide")) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"CompAA.AAA", "CompAA.AAB", "down.ged", "source.ged", "splitall.in",
                                                 "splitall.out", "tree.out"}));
    for (const char* plain : {"tree.out", "splitall.in", "splitall.out"})
      EXPECT_TRUE(readFile(std::string("wide/") + plain) == readFile(std::string("utf8/") + plain)) << plain;
    for (const char* split : {"CompAA.AAA", "CompAA.AAB", "down.ged"}) {
      std::string back = std::string("back_") + split;
      ASSERT_EQ(std::system(("iconv -f " + order + " -t UTF-8 wide/" + split + " > " + back).c_str()), 0);
      EXPECT_TRUE(readFile(back) == readFile(std::string("utf8/") + split)) << split;
      std::string wide = readFile(std::string("wide/") + split);
      EXPECT_EQ(wide.substr(0, 2), std::string(form.firstBytes, 2)) << split;
    }
    std::filesystem::current_path("..");
  }
}

// Files that are not GEDCOM, or hold no individual, are refused by every command with a
// message naming them (exit 1), and nothing is written.
TEST_F(BatchCli, NotGedcomAndNoIndividualsAreRefused) {
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  std::filesystem::copy_file(exports + "not_gedcom.ged", "not_gedcom.ged");
  std::filesystem::copy_file(exports + "no_individuals.ged", "no_individuals.ged");
  writeFile("empty.ged", "");
  writeFile("blank_lines.ged", "\r\n\r\n  \t\r\n");
  writeFile("head_later.ged", "1 SOUR X\r\n0 HEAD\r\n0 @I1@ INDI\r\n0 TRLR\r\n");
  writeFile("headings.ged", "0 HEADING\r\n0 @I1@ INDI\r\n0 TRLR\r\n");
  const std::string notGedcom = " is not a GEDCOM file: it does not begin with a \"0 HEAD\" line.\n";
  const std::map<std::string, std::string> before = tree();
  for (const char* file : {"not_gedcom.ged", "empty.ged", "blank_lines.ged", "head_later.ged", "headings.ged"}) {
    for (const std::string& command : {std::string("trees "), std::string("split-all "), std::string("split ")}) {
      BatchRun r = batch(command + file + (command == "split " ? " I1" : ""));
      EXPECT_EQ(r.status, 1) << command << file;
      EXPECT_EQ(r.err, file + notGedcom) << command << file;
    }
    BatchRun shown = batch(std::string("show ") + file + " I1 --grammar " + STIRPEX_TEST_FIXTURES + "/../../data/RECORD.GRM");
    EXPECT_EQ(shown.status, 1) << file;
    EXPECT_EQ(shown.err, file + notGedcom) << file;
  }
  for (const char* command : {"trees ", "split-all "}) {
    BatchRun r = batch(std::string(command) + "no_individuals.ged");
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "no_individuals.ged holds no individual (no INDI record): it has no family tree to list.\n");
  }
  EXPECT_TRUE(tree() == before) << "nothing is written";
  // A byte-order mark and blank lines before the header are fine; so is "0 HEAD" in UTF-16.
  writeFile("marked.ged", "\xEF\xBB\xBF\r\n  0\tHEAD\r\n0 @I1@ INDI\r\n0 TRLR\r\n");
  EXPECT_EQ(batch("trees marked.ged").status, 0);
}

// The real files beside the repository, and the shared generator's files with dangling
// pointers, cross-links between trees and records of all kinds interleaved.
TEST_F(BatchCli, SplitAllOnSharedRealAndGeneratedFiles) {
  std::string testdata = sharedPath("testdata"), generator = sharedPath("tools/gen_gedcom.py");
  if (testdata.empty() || generator.empty()) GTEST_SKIP() << kNoShared;
  std::vector<std::string> sources;
  for (const auto& e : std::filesystem::directory_iterator(testdata))
    if (e.path().extension() == ".ged") sources.push_back(e.path().string());
  const char* generated[] = {"-n 1500 --trees 4 --seed 3 --dangling 6 --cross-links 2",
                             "-n 800 --trees 3 --seed 5 --eol lf --layout mixed",
                             "-n 600 --trees 2 --seed 9 --eol cr"};
  int n = 0;
  for (const char* options : generated) {
    std::string name = "gen" + std::to_string(++n) + ".ged";
    std::string command = "python3 " + generator + " " + options + " -o " + name;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    sources.push_back(std::filesystem::absolute(name).string());
  }
  ASSERT_GE(sources.size(), 6u);
  for (const auto& source : sources) expectSplitAllSelfContained(*this, source);
}

// What the batch writes for each fixture of real exports' special cases, byte for byte:
// the list of trees, every tree split with the defaults, and one narrower split; and what
// it says, each warning once with its count.
TEST_F(BatchCli, ExportsGiveTheirGoldenOutputs) {
  struct Case {
    const char* name;
    const char* split;
    const char* warnings;  // what each command says before anything else
    const char* dropped = "";  // what the narrower split says after: the pointers it dropped
  };
  const char kOneDropped[] = "1 pointer to a record left out of the new file was dropped.\n";
  const char kAncestry[] =
      "GEDCOM ERROR:  GEDHASH Error Number 405 has occurred (105 times)\n"
      "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred\n"
      "The first xref defined twice: @S372431381856@, at byte 5609 and at byte 5751; the last definition is taken.\n";
  const Case cases[] = {
      {"lf_utf8", "I0002 --generations 1 --output zoe.ged", "", kOneDropped},
      {"fam_first", "I33 --direction ancestors --spouses direct --output ruth.ged", "", kOneDropped},
      {"ancestry", "I3832129182194 --direction ancestors --spouses direct --output heinrich.ged", kAncestry,
       "4 pointers to records left out of the new file were dropped.\n"},
      {"gedcom7", "I3 --direction ancestors --spouses direct --output byron.ged", ""},
      {"utf16le_bom", "I3 --generations 2 --output lukasz.ged", ""},
      {"utf16be_bom", "I3 --generations 2 --output lukasz.ged", ""},
      {"utf16le_nobom", "I3 --generations 2 --output lukasz.ged", ""},
      {"mac_cr_utf8", "I1 --generations 1 --output john.ged", "", kOneDropped},
      {"mac_cr_ansel", "I1 --generations 1 --output john.ged", "", kOneDropped},
      {"ansi_1252", "I1 --output renee.ged", ""},
      {"big_record", "I1 --direction ancestors --spouses direct --output maria.ged", "", kOneDropped},
  };
  const std::string exports = std::string(STIRPEX_TEST_FIXTURES) + "/exports/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = std::string(c.name) + ".ged";
    std::filesystem::create_directory(c.name);
    std::filesystem::current_path(c.name);
    std::filesystem::copy_file(exports + source, source);
    BatchRun all = batch("split-all " + source);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, std::string(c.warnings) +
                           "All trees split into separated GEDCOM files Splitall.out shows the names of "
                           "these files.\n");
    BatchRun one = batch("split " + source + " " + c.split);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, std::string(c.warnings) + c.dropped);
    std::vector<std::string> written, golden;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename() != source) written.push_back(e.path().filename().string());
    for (const auto& e : std::filesystem::directory_iterator(exports + c.name)) {
      golden.push_back(e.path().filename().string());
      EXPECT_TRUE(readFile(golden.back()) == readFile(e.path().string())) << golden.back();
    }
    std::sort(written.begin(), written.end());
    std::sort(golden.begin(), golden.end());
    EXPECT_EQ(written, golden);
    EXPECT_EQ(readFile(source), readFile(exports + source));
    std::filesystem::current_path("..");
  }
}

}  // namespace
