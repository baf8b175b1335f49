// One tree into a new GEDCOM file: which records are collected under each option,
// which pointer lines are removed, and that lines are copied byte for byte.
#include <climits>
#include <cstring>

#include "index/ged_file.h"
#include "trees/split_tree.h"
#include "trees/tree_line.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;
using stirpex::trees::Direction;
using stirpex::trees::Spouses;

class SplitTree : public TreesTest {
 protected:
  // Splits source from xref into "new.ged"; the new file's bytes ("" when none was made).
  std::string split(const std::string& source, const char* xref, int32_t generations = 50,
                    Direction direction = Direction::All, Spouses spouses = Spouses::All) {
    stirpex::trees::SplitRequest request;
    request.start = xref;
    request.output = "new.ged";
    request.walk.generations = generations;
    request.walk.direction = direction;
    request.walk.spouses = spouses;
    GedFile file(source.c_str());
    completed = false;
    refusal = thrownText([&] { completed = stirpex::trees::splitTree(file, request, screen); });
    return std::filesystem::exists("new.ged") ? readFile("new.ged") : "";
  }
  // The xrefs of the records of a text after the header, in order.
  static std::vector<std::string> xrefs(const std::string& text) {
    std::vector<std::string> out;
    for (auto& [xref, body] : records(text)) out.push_back(xref);
    return out;
  }
  static std::vector<std::string> sortedXrefs(const std::string& text) {
    auto out = xrefs(text);
    std::sort(out.begin(), out.end());
    return out;
  }
  bool completed = false;
  std::string refusal;  // thrownText of the last split
};

const char kHeader[] =
    "0 HEAD\r\n1 SOUR TEST\r\n1 SUBM @U1@\r\n1 CHAR ASCII\r\n"
    "0 @U1@ SUBM\r\n1 NAME Submitter\r\n1 NOTE @N2@\r\n";

TEST_F(SplitTree, WholeTreeMatchesGoldenFile) {
  std::string out = split(fixture("family.ged"), "I3");
  EXPECT_TRUE(completed);
  EXPECT_EQ(out, readFile(fixture("family_I3_all.ged")));
  // The header and its SUBM record come first, the SUBM record only once.
  EXPECT_EQ(out.substr(0, std::strlen(kHeader)), kHeader);
  // Every record of the source (a single tree) comes out unchanged.
  auto source = recordMap(readFile(fixture("family.ged")));
  auto result = recordMap(out);
  EXPECT_EQ(result, source);
}

TEST_F(SplitTree, StartXrefSpellingsNameTheSameRecord) {
  std::string plain = split(fixture("family.ged"), "I5", 1);
  ASSERT_FALSE(plain.empty());
  for (const char* spelling : {"@I5@", "   @I5@", "  I5"})
    EXPECT_EQ(split(fixture("family.ged"), spelling, 1), plain) << spelling;
}

TEST_F(SplitTree, OneGenerationDropsEveryFamilyLink) {
  std::string out = split(fixture("family.ged"), "I3", 1);
  EXPECT_EQ(sortedXrefs(out), (std::vector<std::string>{"", "", "I3", "N1", "N2", "S1", "U1"}));
  auto result = recordMap(out);
  EXPECT_EQ(result["I3"], "0 @I3@ INDI\r\n1 NAME Cain /Stone/\r\n1 SOUR @S1@\r\n2 PAGE 12\r\n");
  EXPECT_EQ(out.substr(out.size() - 8), "0 TRLR\r\n");
  EXPECT_EQ(out, readFile(fixture("family_I3_gen1.ged")));
}

TEST_F(SplitTree, TwoGenerationsKeepLinksToCollectedFamiliesOnly) {
  std::string out = split(fixture("family.ged"), "I3", 2);
  EXPECT_EQ(sortedXrefs(out), (std::vector<std::string>{"", "", "F1", "F2", "I1", "I2", "I3", "I4",
                                                        "I5", "I6", "N1", "N2", "S1", "U1"}));
  auto result = recordMap(out);
  auto source = recordMap(readFile(fixture("family.ged")));
  // I4's link to the further family goes, with its subordinate lines.
  EXPECT_EQ(result["I4"], "0 @I4@ INDI\r\n1 NAME Ada /Field/\r\n1 FAMS @F2@\r\n");
  for (const char* kept : {"I1", "I2", "I3", "I5", "I6", "F1", "F2"})
    EXPECT_EQ(result[kept], source[kept]) << kept;
}

TEST_F(SplitTree, DescendantsWithDirectSpousesKeepTheBackPointer) {
  std::string out =
      split(fixture("family.ged"), "I1", 50, Direction::Descendants, Spouses::Direct);
  EXPECT_EQ(sortedXrefs(out), (std::vector<std::string>{"", "", "F1", "F2", "I1", "I3", "I5", "I6",
                                                        "N1", "N2", "S1", "U1"}));
  auto result = recordMap(out);
  EXPECT_EQ(result["F1"], "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 CHIL @I3@\r\n1 CHIL @I6@\r\n");
  EXPECT_EQ(result["F2"], "0 @F2@ FAM\r\n1 HUSB @I3@\r\n1 CHIL @I5@\r\n");
  // Each child keeps its FAMC line to the family it was reached from.
  EXPECT_NE(result["I5"].find("1 FAMC @F2@\r\n"), std::string::npos);
  EXPECT_NE(result["I6"].find("1 FAMC @F1@\r\n"), std::string::npos);
  EXPECT_EQ(result["I3"], recordMap(readFile(fixture("family.ged")))["I3"]);
}

TEST_F(SplitTree, AncestorsWithDirectSpousesRemoveRefusedLinesWithTheirSubordinates) {
  std::string out =
      split(fixture("family.ged"), "I5", 50, Direction::Ancestors, Spouses::Direct);
  EXPECT_EQ(sortedXrefs(out), (std::vector<std::string>{"", "", "F1", "F2", "I1", "I2", "I3", "I4",
                                                        "I5", "N1", "N2", "S1", "U1"}));
  auto result = recordMap(out);
  EXPECT_EQ(result["F1"], "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n1 CHIL @I3@\r\n");
  EXPECT_EQ(result["I4"], "0 @I4@ INDI\r\n1 NAME Ada /Field/\r\n1 FAMS @F2@\r\n");
  // Lines pointing back to the record the walk came from stay.
  EXPECT_NE(result["I3"].find("1 FAMS @F2@\r\n"), std::string::npos);
  EXPECT_NE(result["F2"].find("1 CHIL @I5@\r\n"), std::string::npos);
}

TEST_F(SplitTree, AllSpousesCutOnlyTheStartsOwnLinks) {
  // Ancestors with all spouses: only I3's own FAMS line is refused.
  std::string out =
      split(fixture("family.ged"), "I3", 50, Direction::Ancestors, Spouses::All);
  EXPECT_EQ(sortedXrefs(out), (std::vector<std::string>{"", "", "F1", "I1", "I2", "I3", "I6", "N1",
                                                        "N2", "S1", "U1"}));
  EXPECT_EQ(recordMap(out)["I3"].find("FAMS"), std::string::npos);
  // Descendants with all spouses from I4: her FAMS lines lead to both husbands.
  out = split(fixture("family.ged"), "I4", 50, Direction::Descendants, Spouses::All);
  EXPECT_EQ(sortedXrefs(out),
            (std::vector<std::string>{"", "", "F1", "F2", "F3", "I1", "I2", "I3", "I4", "I5", "I6",
                                      "I7", "N1", "N2", "S1", "U1"}));
}

TEST_F(SplitTree, MissingStartWarnsAndLeavesNoFile) {
  std::string out = split(fixture("family.ged"), "I99");
  EXPECT_FALSE(completed);
  EXPECT_EQ(out, "");
  EXPECT_EQ(refusal, "refused: Seek error in jumpRecord\nno record I99 in " + fixture("family.ged") + "\n");
  EXPECT_EQ(files(), std::vector<std::string>{});
  split(fixture("family.ged"), "   ");
  EXPECT_FALSE(completed);
  EXPECT_EQ(refusal, "refused: Seek error in jumpRecord\nno record     in " + fixture("family.ged") + "\n");
}

// Only a person or a family starts a split: a note, a source or a submitter given as the start
// (as typed, or a row of the list of trees) is refused by name and type, and no file is made.
TEST_F(SplitTree, StartThatIsNoPersonIsRefusedByNameAndType) {
  const std::pair<const char*, const char*> cases[] = {
      {"N1", "N1 is a NOTE record"}, {"@S1@", "S1 is a SOUR record"}, {"U1", "U1 is a SUBM record"}};
  for (const auto& [xref, named] : cases) {
    std::string out = split(fixture("family.ged"), xref);
    EXPECT_FALSE(completed) << xref;
    std::string text = std::string(named) + ": a split starts from an individual (or a family).";
    EXPECT_EQ(refusal, "refused: " + text);
    EXPECT_EQ(files(), std::vector<std::string>{}) << xref;
    // A tree of split all that starts there has the same warning, and no file.
    GedFile file(fixture("family.ged").c_str());
    screen.notices.clear();
    EXPECT_FALSE(stirpex::trees::splitTreeTo(file, xref, {}, [] { return nullptr; }, screen));
    EXPECT_EQ(screen.notices, std::vector<std::string>{text});
  }
  split(fixture("family.ged"), "F2", 2);
  EXPECT_TRUE(completed) << "a family starts a split of its members";
}

TEST_F(SplitTree, EscapesDanglingPointersAndLoneAtSignsStayAsTheyStand) {
  writeFile("quirks.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 NAME Odd /Case/", "1 BIRT",
                                 "2 DATE @#DJULIAN@ 1 JAN 1700", "1 NOTE @N99@", "1 SOUR @S404@",
                                 "2 PAGE 3", "1 NOTE @ home", "1 FAMS @F1@", "0 @F1@ FAM",
                                 "1 HUSB @I1@", "1 CHIL @I77@", "0 TRLR"},
                                "\n"));
  std::string out = split("quirks.ged", "I1");
  EXPECT_TRUE(completed);
  auto source = recordMap(readFile("quirks.ged"));
  auto result = recordMap(out);
  EXPECT_EQ(result["I1"], source["I1"]);
  EXPECT_EQ(result["F1"], source["F1"]);
  EXPECT_EQ(screen.notices, std::vector<std::string>{"Seek error in jumpRecord\nno record N99 in quirks.ged\n"});
  // The same dangling pointers refused by the options stay too.
  out = split("quirks.ged", "I1", 1);
  EXPECT_EQ(recordMap(out)["I1"],
            "0 @I1@ INDI\n1 NAME Odd /Case/\n1 BIRT\n"
            "2 DATE @#DJULIAN@ 1 JAN 1700\n1 NOTE @N99@\n1 SOUR @S404@\n"
            "2 PAGE 3\n1 NOTE @ home\n");
}

TEST_F(SplitTree, LineFeedInputGivesLineFeedLinesAndACrLfTrailer) {
  std::string source = readFile(fixture("family.ged"));
  std::string lf;
  for (char c : source)
    if (c != '\r') lf += c;
  writeFile("lf.ged", lf);
  std::string out = split("lf.ged", "I3");
  ASSERT_GT(out.size(), 8u);
  EXPECT_EQ(out.substr(out.size() - 8), "0 TRLR\r\n");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 1);
  auto expected = recordMap(lf);
  expected["TRLR"] = "0 TRLR\r\n";
  EXPECT_EQ(recordMap(out), expected);
}

TEST_F(SplitTree, LongPhysicalLinesAreReadAsSeveralLinesAndCopiedWhole) {
  std::string note = "1 NOTE " + std::string(340, 'x') + " @F1@ tail";
  writeFile("long.ged", lines({"0 HEAD", "0 @I1@ INDI", note, "1 FAMS @F1@", "1 SOUR @S1@",
                               "0 @F1@ FAM", "1 HUSB @I1@", "0 @S1@ SOUR", "0 TRLR"}));
  std::string out = split("long.ged", "I1", 1);
  auto result = recordMap(out);
  EXPECT_EQ(result["I1"], "0 @I1@ INDI\r\n" + note + "\r\n1 SOUR @S1@\r\n");
  EXPECT_EQ(sortedXrefs(out), (std::vector<std::string>{"", "", "I1", "S1"}));
}

// A record that leaves nothing out is copied as it stands up to the next level-0 line: one
// that is indented ends it, a piece of a long line that reads as one does not, and records
// that follow each other in the file come out as they stood.
TEST_F(SplitTree, RecordsWrittenWholeEndAtTheNextLevelZeroLine) {
  const std::string pieceLine = "1 NOTE " + std::string(TREE_LINE_MAX - 7, 'x') + "0 @X2@ INDI";
  struct Case {
    const char* name;
    std::string source, want;
  };
  const Case cases[] = {
      {"indented", lines({"0 HEAD", "0 @I1@ INDI", "1 FAMS @F1@", " \t0 @X1@ INDI", "1 NAME Other", "0 @F1@ FAM",
                          "1 HUSB @I1@", "0 TRLR"}, "\r"),
       lines({"0 HEAD", "0 @I1@ INDI", "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @I1@"}, "\r") + "0 TRLR\r\n"},
      {"piece", lines({"0 HEAD", "0 @I1@ INDI", pieceLine, "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @I1@",
                       "0 @X2@ INDI", "0 TRLR"}),
       lines({"0 HEAD", "0 @I1@ INDI", pieceLine, "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @I1@", "0 TRLR"})},
      {"apart", lines({"0 HEAD", "0 @F1@ FAM", "1 HUSB @I1@", "0 @X3@ NOTE between", "0 @I1@ INDI",
                       "1 FAMS @F1@", "0 TRLR"}),
       lines({"0 HEAD", "0 @F1@ FAM", "1 HUSB @I1@", "0 @I1@ INDI", "1 FAMS @F1@", "0 TRLR"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("whole.ged", c.source);
    EXPECT_EQ(split("whole.ged", "I1", GENERATIONS_ALL), c.want);
    std::filesystem::remove("new.ged");
  }
}

TEST_F(SplitTree, IndentedCarriageReturnFileWithByteOrderMark) {
  writeFile("mac.ged",
            "\xEF\xBB\xBF" + lines({"0 HEAD", "  1 CHAR UTF-8", "0 @I1@ INDI", "  1 NAME Old /Mac/",
                                    "  1 FAMS @F1@", "\t1 NOTE @N1@", "0 @F1@ FAM", "  1 HUSB @I1@",
                                    "0 @N1@ NOTE x", "0 TRLR"},
                                   "\r"));
  std::string out = split("mac.ged", "I1", 1);
  EXPECT_EQ(out,
            "\xEF\xBB\xBF"
            "0 HEAD\r  1 CHAR UTF-8\r0 @I1@ INDI\r  1 NAME Old /Mac/\r"
            "\t1 NOTE @N1@\r0 @N1@ NOTE x\r0 TRLR\r\n");
}

TEST_F(SplitTree, EmptyLinesBetweenRecordsAreCopiedAsTheyStand) {
  writeFile("gaps.ged", lines({"0 HEAD", "", "0 @I1@ INDI", "1 FAMS @F1@", "", "0 @F1@ FAM",
                               "1 HUSB @I1@", "0 TRLR"}));
  std::string out = split("gaps.ged", "I1");
  auto result = recordMap(out);
  EXPECT_EQ(result["HEAD"], "0 HEAD\r\n\r\n");
  EXPECT_EQ(result["I1"], "0 @I1@ INDI\r\n1 FAMS @F1@\r\n\r\n");
  EXPECT_EQ(result["F1"], "0 @F1@ FAM\r\n1 HUSB @I1@\r\n");
}

TEST_F(SplitTree, FileWithoutTrailerStillEndsWithOne) {
  writeFile("cut.ged", lines({"0 HEAD", "0 @I1@ INDI", "1 FAMS @F1@", "0 @F1@ FAM", "1 HUSB @I1@",
                              "1 NOTE last line"}));
  std::string out = split("cut.ged", "I1");
  auto result = recordMap(out);
  EXPECT_EQ(result["F1"], "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 NOTE last line\r\n");
  EXPECT_EQ(result["TRLR"], "0 TRLR\r\n");
  // Cut in the middle of the last line: the record ends with the file, the line is ended.
  std::string bytes = readFile("cut.ged");
  writeFile("cut2.ged", bytes.substr(0, bytes.size() - 6));
  out = split("cut2.ged", "I1");
  EXPECT_EQ(recordMap(out)["F1"], "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 NOTE last \r\n");
}

TEST_F(SplitTree, SubmitterAfterHeaderIsCopiedOnceEvenWithoutHeaderPointer) {
  writeFile("subm.ged", lines({"0 HEAD", "0 @U9@ SUBM", "1 NAME Sub", "1 NOTE @N1@", "0 @I1@ INDI",
                               "1 SUBM @U9@", "0 @N1@ NOTE n", "0 TRLR"}));
  std::string out = split("subm.ged", "I1");
  EXPECT_EQ(out, lines({"0 HEAD", "0 @U9@ SUBM", "1 NAME Sub", "1 NOTE @N1@", "0 @I1@ INDI",
                        "1 SUBM @U9@", "0 @N1@ NOTE n", "0 TRLR"}));
}

// A chain of 100,000 generations: the walk keeps its path off the call stack, and a limit of
// generations means what it says up to the highest, beyond which every generation is followed.
TEST_F(SplitTree, DeepChainOfGenerations) {
  constexpr int kGenerations = 100000;
  std::string text = "0 HEAD\r\n";
  for (int k = 1; k <= kGenerations; ++k) {
    text += "0 @I" + std::to_string(k) + "@ INDI\r\n1 FAMC @F" + std::to_string(k) + "@\r\n";
    text += "0 @F" + std::to_string(k) + "@ FAM\r\n1 CHIL @I" + std::to_string(k) + "@\r\n";
    if (k < kGenerations) text += "1 HUSB @I" + std::to_string(k + 1) + "@\r\n";
  }
  text += "0 TRLR\r\n";
  writeFile("chain.ged", text);
  // 16,383 generations is the highest limit: individuals 1 to 16383 and the families between.
  auto result = recordMap(split("chain.ged", "I1", 16383));
  EXPECT_EQ(result.size(), 16383u + 16382u + 2u);
  EXPECT_EQ(result["I16383"], "0 @I16383@ INDI\r\n");
  EXPECT_EQ(result["F16382"], "0 @F16382@ FAM\r\n1 CHIL @I16382@\r\n1 HUSB @I16383@\r\n");
  EXPECT_EQ(result.count("I16384"), 0u);
  // From 16,384 on every generation is followed, to the end of the chain.
  for (int32_t all : {16384, INT32_MAX}) {
    result = recordMap(split("chain.ged", "I1", all));
    EXPECT_EQ(result.size(), 100000u + 100000u + 2u) << all;
    EXPECT_EQ(result["I100000"], "0 @I100000@ INDI\r\n1 FAMC @F100000@\r\n") << all;
  }
}

// A generated file of 20,000 individuals in two trees, its index on disk: the first tree,
// walked from its founder with every option open, is collected whole and alone; its
// records are copied as they stand in the source.
TEST_F(SplitTree, LargeGeneratedTreeIsCollectedWholeAndAlone) {
  ASSERT_TRUE(generateGedcom("--individuals 20000 --tree-weights 3,1 --seed 5", "big.ged"));
  std::map<std::string, std::string> source = recordMap(readFile("big.ged"));
  std::string out = split("big.ged", "I1", 2000);
  EXPECT_TRUE(completed);
  auto result = recordMap(out);
  size_t people = 0;
  for (auto& [xref, body] : result) {
    if (xref == "HEAD" || xref == "TRLR" || xref == "U1") continue;
    if (xref[0] == 'I') {
      ++people;
      EXPECT_LE(std::stoul(xref.substr(1)), 15000u) << xref << " belongs to the second tree";
    }
    // Nothing of a whole tree points outside it, so every record is copied unchanged.
    EXPECT_EQ(body, source[xref]) << xref;
  }
  EXPECT_EQ(people, 15000u);
  EXPECT_TRUE(screen.notices.empty());
}

// A file continued in volumes splits as the joined file does, whichever options apply:
// every record is read from the volume that holds it, and reading goes on across a
// volume's end, even inside a record, a line or a CR LF.
TEST_F(SplitTree, RecordsInContinuationVolumesAreReadFromThem) {
  struct Case {
    const char* xref;
    int32_t generations;
    Direction direction;
    Spouses spouses;
  };
  const Case cases[] = {
      {"I3", 50, Direction::All, Spouses::All},
      {"I3", 1, Direction::All, Spouses::All},
      {"I3", 2, Direction::All, Spouses::All},
      {"I1", 50, Direction::Descendants, Spouses::Direct},
      {"I5", 50, Direction::Ancestors, Spouses::Direct},
      {"F2", 3, Direction::All, Spouses::All},
  };
  const std::vector<std::string> layouts[] = {
      {"0 @I4@", "0 @F2@"},
      {"2 NOTE second", "mech /Hill/", "\n0 @F3@"},
  };
  std::string text = readFile(fixture("family.ged"));
  writeFile("joined.ged", text);
  for (const auto& cuts : layouts) {
    // Volume names in other cases: volumes are found whatever their case.
    writeVolumes(text, cuts, {"FAMILY.GED", "FAMILY.G00", "Family.g01", "family.G02"});
    for (const Case& c : cases) {
      std::string want = split("joined.ged", c.xref, c.generations, c.direction, c.spouses);
      std::filesystem::remove("new.ged");
      std::string got = split("FAMILY.GED", c.xref, c.generations, c.direction, c.spouses);
      EXPECT_TRUE(completed) << cuts[0] << " " << c.xref << " " << c.generations;
      EXPECT_EQ(got, want) << cuts[0] << " " << c.xref << " " << c.generations;
      std::filesystem::remove("new.ged");
    }
    EXPECT_EQ(split("FAMILY.GED", "I3"), readFile(fixture("family_I3_all.ged")));
    std::filesystem::remove("new.ged");
    std::filesystem::remove("family.G02");
  }
  EXPECT_TRUE(screen.notices.empty());
}

}  // namespace
