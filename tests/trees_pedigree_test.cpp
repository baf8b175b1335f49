// The pedigree of a person: ancestors through FAMC, HUSB and WIFE, spouses and
// children through FAMS, names and years as a chart shows them.
#include "trees/pedigree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arena.h"
#include "index/ged_file.h"
#include "trees_test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::trees;
using trees_test::fixture;
using trees_test::lines;
using trees_test::TreesTest;

namespace {

// A person as "XREF NAME BIRTH-DEATH", "-" for an empty box.
std::string shown(const PedigreePerson& p) {
  return p.known() ? p.xref + " " + p.name + " " + p.birth + "-" + p.death : "-";
}

std::vector<std::string> shown(const std::vector<PedigreePerson>& people) {
  std::vector<std::string> out;
  for (const PedigreePerson& p : people) out.push_back(shown(p));
  return out;
}

class PedigreeTest : public TreesTest {
 protected:
  PedigreeChart chartOf(const std::string& path, const std::string& xref, int generations,
                        size_t budget = GED_XREF_MEMORY_BUDGET) {
    GedFile document(path, budget);
    EXPECT_EQ(document.problem(), "");
    Arena arena(PEDIGREE_ARENA_BLOCK);
    return pedigreeChart(document, arena, xref, generations, screen);
  }
};

TEST_F(PedigreeTest, FourGenerationsHoldEveryKnownAncestorInItsBoxAndEmptyBoxesForTheUnknown) {
  const std::vector<std::string> expected = {
      "I1 Karl Weber 1860-1930",                                                // the person
      "I2 Johann Weber 1830-1900", "I3 Anna Maria Schäfer 1835-1905",           // parents
      "I4 Friedrich Weber 1800-1870", "I5 Margarethe Köhler 1805-",             // father's parents
      "I6 Heinrich Schäfer 1802-1880", "-",                                     // a family without WIFE
      "I7 Georg Weber 1770-1840", "I8 秀英 王 1775-1850",                        // a CJK name
      "I9 Peter Köhler -", "I10 Eva Braun -1860",                               // no dates, death only
      "-", "-",                                                                 // I6 has no FAMC
      "-", "-"};                                                                // above the empty box
  // The same chart whether the xrefs are looked up in memory or on disk.
  for (size_t budget : {GED_XREF_MEMORY_BUDGET, size_t{0}}) {
    PedigreeChart chart = chartOf(fixture("pedigree.ged"), "I1", 4, budget);
    EXPECT_EQ(chart.generations, 4);
    EXPECT_EQ(shown(chart.boxes), expected) << "budget " << budget;
    // Spouses and children family by family, the person never their own spouse.
    EXPECT_EQ(shown(chart.spouses), (std::vector<std::string>{"I20 Maria Lang 1865-1940", "I23 Rosa Klein -"}));
    EXPECT_EQ(shown(chart.children), (std::vector<std::string>{"I21 Otto Weber 1890-1960", "I22 Emma Weber 1893-",
                                                                "I24 Paul Weber 1901-"}));
  }
  EXPECT_TRUE(screen.errors.empty());
}

TEST_F(PedigreeTest, TheNumberOfGenerationsSetsTheBoxesAndAnyXrefFormNamesTheRoot) {
  PedigreeChart one = chartOf(fixture("pedigree.ged"), "@I2@", 1);
  ASSERT_EQ(one.boxes.size(), 1u);
  EXPECT_EQ(shown(one.boxes[0]), "I2 Johann Weber 1830-1900");
  EXPECT_EQ(shown(one.spouses), std::vector<std::string>{"I3 Anna Maria Schäfer 1835-1905"});
  EXPECT_EQ(shown(one.children), std::vector<std::string>{"I1 Karl Weber 1860-1930"});

  PedigreeChart five = chartOf(fixture("pedigree.ged"), "I1", 5);
  ASSERT_EQ(five.boxes.size(), 31u);
  // Georg (box 7) has a father and no mother in the file.
  EXPECT_EQ(shown(five.boxes[pedigreeFather(7)]), "I11 Hans Weber 1740-1800");
  EXPECT_EQ(shown(five.boxes[pedigreeMother(7)]), "-");
  EXPECT_EQ(pedigreeGeneration(0), 0);
  EXPECT_EQ(pedigreeGeneration(pedigreeFather(7)), 4);
  EXPECT_EQ(pedigreeChild(pedigreeMother(7)), 7u);

  // A request beyond reason is held to a bound instead of asking for billions of boxes.
  EXPECT_LE(chartOf(fixture("pedigree.ged"), "I1", 60).boxes.size(), size_t{1} << 12);
}

TEST_F(PedigreeTest, PointersToNothingOrToTheWrongKindOfRecordGiveEmptyBoxes) {
  trees_test::writeFile("odd.ged", lines({"0 HEAD", "1 CHAR UTF-8",
                                          "0 @I1@ INDI", "1 NAME Only /Child/", "1 FAMC @F9@", "1 FAMS @F2@",
                                          "0 @I2@ INDI", "1 NAME Lone /Parent/", "1 FAMC @I3@",
                                          "0 @I3@ INDI", "1 NAME Not /Family/",
                                          "0 @F2@ FAM", "1 HUSB @I1@", "1 WIFE @VOID@", "1 CHIL @I404@",
                                          "1 CHIL @I2@",
                                          "0 @F3@ FAM", "1 HUSB @F2@", "1 WIFE @I3@",
                                          "0 TRLR"}));
  // FAMC names no record: both parents unknown.
  PedigreeChart chart = chartOf("odd.ged", "I1", 3);
  EXPECT_EQ(shown(chart.boxes[0]), "I1 Only Child -");
  for (size_t k = 1; k < chart.boxes.size(); ++k) EXPECT_FALSE(chart.boxes[k].known()) << k;
  // The null pointer and a child that is not in the file are left out.
  EXPECT_TRUE(chart.spouses.empty());
  EXPECT_EQ(shown(chart.children), std::vector<std::string>{"I2 Lone Parent -"});
  // FAMC pointing to an individual leads nowhere.
  EXPECT_FALSE(chartOf("odd.ged", "I2", 2).boxes[1].known());
  // A family or a missing xref is no person to chart.
  for (const char* xref : {"F3", "I404", ""}) EXPECT_FALSE(chartOf("odd.ged", xref, 2).boxes[0].known()) << xref;
  EXPECT_TRUE(screen.errors.empty());
}

TEST_F(PedigreeTest, NamesComeInUtf8FromTheFilesCharacterSetWithTheirContinuations) {
  trees_test::writeFile("ansi.ged", lines({"0 HEAD", "1 CHAR ANSI",
                                           "0 @I1@ INDI", "1 NAME J\xfcrgen /M\xfcl", "2 CONC ler/",
                                           "1 BIRT", "2 DATE BET 1901 AND 1902", "1 DEAT", "2 PLAC Bonn",
                                           "1 DEAT", "2 DATE AFT 1960",
                                           "0 TRLR"}));
  // The first death without a date gives way to the next one that has it.
  EXPECT_EQ(shown(chartOf("ansi.ged", "I1", 1).boxes[0]), "I1 Jürgen Müller 1901-1960");
}

}  // namespace
