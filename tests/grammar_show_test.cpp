// "stirpex-batch show": records rendered through a grammar onto the 41 by 23 grid.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string kFixtures = STIRPEX_TEST_FIXTURES "/view/";
const std::string kShippedGrammar = STIRPEX_TEST_FIXTURES "/../../data/RECORD.GRM";
// The grammar the program shipped before lists: grammars of that form must keep their layout.
const std::string kClassicGrammar = STIRPEX_TEST_FIXTURES "/view/classic.grm";

struct ShowRun {
  int status;
  std::string out;
};

// Runs the batch companion's show command through the shell, standard error merged into out.
ShowRun show(const std::string& words, const std::string& dir = ".") {
  std::string command = "cd '" + dir + "' && '" STIRPEX_BATCH_BIN "' show " + words + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ShowRun run{-1, ""};
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct GridCase {
  const char* file;
  const char* xref;
  const char* expected;
};

TEST(BatchShow, ClassicGrammarKeepsItsGrids) {
  const GridCase cases[] = {
      {"family.ged", "I2", "family_I2.grid"},   // spouse, marriage and child through two loads
      {"family.ged", "@F1@", "family_F1.grid"},  // a family: husband, wife, marriage, child
      {"family.ged", "I3", "family_I3.grid"},   // parents through FAMC, a note record
      {"family.ged", "N1", "family_N1.grid"},   // a note record
      {"ansel.ged", "I1", "ansel_I1.grid"},     // ANSEL marks put on their letters
  };
  for (const auto& c : cases) {
    ShowRun run = show("'" + kFixtures + c.file + "' " + c.xref + " --grammar '" + kClassicGrammar + "'");
    EXPECT_EQ(run.status, 0) << c.xref;
    EXPECT_EQ(run.out, readFile(kFixtures + c.expected)) << c.file << " " << c.xref;
  }
}

TEST(BatchShow, ShippedGrammarListsEverySpouseAndChild) {
  const GridCase cases[] = {
      {"family.ged", "I1", "shipped_I1.grid"},     // two spouses with their marriages
      {"family.ged", "I3", "shipped_I3.grid"},     // parents through FAMC, a note record
      {"many.ged", "I1", "shipped_many_I1.grid"},  // first name, two spouses (a third family has none), 7 children and "... and 4 more"
      {"many.ged", "F1", "shipped_many_F1.grid"},  // a family of 11 children: 9 and "... and 2 more"
      {"ansel.ged", "I1", "shipped_ansel_I1.grid"},
  };
  for (const auto& c : cases) {
    ShowRun run = show("'" + kFixtures + c.file + "' " + c.xref + " --grammar '" + kShippedGrammar + "'");
    EXPECT_EQ(run.status, 0) << c.xref;
    EXPECT_EQ(run.out, readFile(kFixtures + c.expected)) << c.file << " " << c.xref;
  }
}

// Real exports' records as the Record View shows them: names in every declared set (a CR-only
// header read as well as any), escape sequences as visible signs, a record of 50 KB whole with
// its relatives, a UTF-16 file through its transcoding, GEDCOM 7's @VOID@ parents skipped.
TEST(BatchShow, ExportsShowTheirTextsDecoded) {
  const std::string exports = STIRPEX_TEST_FIXTURES "/exports/";
  const GridCase cases[] = {
      {"mac_cr_utf8.ged", "I1", "mac_cr_utf8_I1.grid"},   {"mac_cr_ansel.ged", "I1", "mac_cr_ansel_I1.grid"},
      {"ansi_1252.ged", "I1", "ansi_1252_I1.grid"},       {"ibmpc_437.ged", "I1", "ibmpc_437_I1.grid"},
      {"macintosh.ged", "I1", "macintosh_I1.grid"},       {"escapes.ged", "I1", "escapes_I1.grid"},
      {"big_record.ged", "I1", "big_record_I1.grid"},     {"utf16le_bom.ged", "I2", "utf16le_bom_I2.grid"},
      {"gedcom7.ged", "I1", "gedcom7_I1.grid"},
  };
  for (const auto& c : cases) {
    // The grids are laid out by the grammar of one text per rectangle; the shipped one's lists
    // show the same texts decoded the same way.
    ShowRun run = show("'" + exports + c.file + "' " + c.xref + " --grammar '" + kClassicGrammar + "'");
    EXPECT_EQ(run.status, 0) << c.file;
    EXPECT_EQ(run.out, readFile(exports + "show/" + c.expected)) << c.file << " " << c.xref;
    ShowRun shipped = show("'" + exports + c.file + "' " + c.xref + " --grammar '" + kShippedGrammar + "'");
    EXPECT_EQ(shipped.status, 0) << c.file;
    for (const ShowRun* r : {&run, &shipped})
      for (unsigned char b : r->out) EXPECT_TRUE(b >= 0x20 || b == '\n') << c.file << ": control byte " << int(b);
  }
}

TEST(BatchShow, GridHasItsRowsAndViewsAtTheirColumns) {
  ShowRun run = show("'" + kFixtures + "family.ged' I2 --grammar '" + kFixtures + "layout.grm'");
  ASSERT_EQ(run.status, 0);
  std::istringstream rows(run.out);
  std::string row;
  int count = 0;
  std::string lines[23];
  while (std::getline(rows, row)) {
    ASSERT_LT(count, 23);
    lines[count++] = row;
  }
  EXPECT_EQ(count, 23);
  EXPECT_EQ(lines[1], " Name:    Mary /Jones/");   // field text one cell into its rectangle
  EXPECT_EQ(lines[3], " Spouse:  John /Smith/");
  for (int i = 4; i < 23; ++i) EXPECT_EQ(lines[i], "");
}

TEST(BatchShow, DefaultGrammarIsFoundInTheCurrentDirectoryInAnyCase) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("view_show_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures + "layout.grm", dir / "record.grm");
  ShowRun run = show("'" + kFixtures + "family.ged' I2", dir.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(" Spouse:  John /Smith/"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(BatchShow, ListRowsAppendsAndComments) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("view_list_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream grammar(dir / "lists.grm", std::ios::binary);
    grammar << "# a comment line\n"
               "0 INDI\n"
               "  # an indented comment inside a record\n"
               "1 FAMS\n"
               "2 - list a1 b1 c40 d2 tFamily\n"   // one row: the first entry only
               "2 - list a1 b3 c40 d5\n"           // two rows for the two families
               "2 - append ;\n"                    // onto an empty row: no separator
               "2 - append ;\n"                    // then "; " before the value
               "1 NAME\n"
               "2 - first list a1 b6 c40 d8 v\n";
  }
  ShowRun run = show("'" + kFixtures + "family.ged' I1 --grammar '" + (dir / "lists.grm").string() + "'");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.out;
  std::istringstream rows(run.out);
  std::vector<std::string> lines;
  for (std::string row; std::getline(rows, row);) lines.push_back(row);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[1], " Family");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], " @F1@; @F1@");
  EXPECT_EQ(lines[4], " @F2@; @F2@");
  EXPECT_EQ(lines[6], " John /Smith/");
}

TEST(BatchShow, Failures) {
  ShowRun missing = show("'" + kFixtures + "family.ged' I404 --grammar '" + kShippedGrammar + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Record Not Found\n");
  // A grammar file that is missing is nothing done, not a wrong command line.
  ShowRun noGrammar = show("'" + kFixtures + "family.ged' I1 --grammar /nonexistent/g.grm");
  EXPECT_EQ(noGrammar.status, 1);
  EXPECT_EQ(noGrammar.out, "stirpex-batch: cannot open grammar /nonexistent/g.grm: No such file or directory\n");
  ShowRun noFile = show("/nonexistent/x.ged I1 --grammar '" + kShippedGrammar + "'");
  EXPECT_EQ(noFile.status, 1);
  EXPECT_EQ(noFile.out, "stirpex-batch: cannot open /nonexistent/x.ged: No such file or directory\n");
  EXPECT_EQ(show("'" + kFixtures + "family.ged'").status, 2);
}

// A grammar or a GEDCOM file that is a folder or a pipe is refused at once: no blank layout
// as if the grammar were empty, and no wait for a writer that never comes.
TEST(BatchShow, GrammarOrFileThatIsNoFile) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("show_nofile_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "folder.grm");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::string family = "'" + kFixtures + "family.ged' I1";
  ShowRun folder = show(family + " --grammar folder.grm", dir);
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, "stirpex-batch: cannot open grammar folder.grm: Is a directory\n");
  ShowRun pipeGrammar = show(family + " --grammar pipe", dir);
  EXPECT_EQ(pipeGrammar.status, 1);
  EXPECT_EQ(pipeGrammar.out, "stirpex-batch: cannot open grammar pipe: not a regular file\n");
  ShowRun pipeFile = show("pipe I1 --grammar '" + kShippedGrammar + "'", dir);
  EXPECT_EQ(pipeFile.status, 255);
  EXPECT_EQ(pipeFile.out, "Could not read the GEDCOM file.\npipe is a pipe\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
