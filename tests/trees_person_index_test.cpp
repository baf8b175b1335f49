// Find Person's list: what one scan gathers of each individual, the order of
// the list, the search, and a generated file's results against a plain scan.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "core/charset.h"
#include "core/name_fold.h"
#include "index/ged_source.h"
#include "trees/person_index.h"
#include "trees/tree_line.h"
#include "trees_test_support.h"

using namespace stirpex::core;
using namespace stirpex::trees;

namespace {

using namespace trees_test;

class PersonIndexTest : public TreesTest {
 protected:
  // "XREF|NAME|BIRTH|DEATH" of every match, in order.
  static std::vector<std::string> rows(const PersonIndex& people, const std::string& text) {
    std::vector<std::string> out;
    people.find(text, [&](uint64_t, const PersonRecord& p) {
      out.push_back(p.field[PERSON_XREF] + "|" + p.field[PERSON_NAME] + "|" + p.field[PERSON_BIRTH] + "|" +
                    p.field[PERSON_DEATH]);
    });
    return out;
  }
};

const char kPeople[] =
    "0 HEAD\r\n1 CHAR UTF-8\r\n"
    "0 @I1@ INDI\r\n1 NAME Hans /Müller/\r\n1 BIRT\r\n2 DATE 12 MAR 1850\r\n1 DEAT\r\n2 DATE ABT 1910\r\n"
    "0 @I2@ INDI\r\n1 NAME Anna /Muller/\r\n1 NAME Anna /Schmidt/\r\n2 TYPE married\r\n"
    "0 @I10@ INDI\r\n1 NAME Anna /Muller/\r\n1 CHR\r\n2 DATE 1801\r\n"
    "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 NAME Not a person /Muller/\r\n"
    "0 @I3@ INDI\r\n1 NAME   Zoe   Ann  /Ålund/  \r\n1 EVEN\r\n2 DATE 1777\r\n1 BIRT\r\n2 PLAC Oslo\r\n"
    "0 @I4@ INDI\r\n1 SEX M\r\n"
    "2 NAME Nested /Muller/\r\n"
    "0 TRLR\r\n";

TEST_F(PersonIndexTest, ListsIndividualsBySurnameThenGivenThenXref) {
  writeFile("p.ged", kPeople);
  PersonIndex people("p.ged");
  ASSERT_TRUE(people.ok());
  EXPECT_EQ(people.size(), 5u);  // the family's NAME and the nested one are no individuals' names
  // Accented and plain spellings match both ways; an alternative name matches too.
  std::vector<std::string> muller = {"I2|Anna Muller||", "I10|Anna Muller||", "I1|Hans Müller|1850|1910"};
  EXPECT_EQ(rows(people, "muller"), muller);
  EXPECT_EQ(rows(people, "MÜLLER"), muller);
  EXPECT_EQ(rows(people, "Schmidt"), (std::vector<std::string>{"I2|Anna Muller||"}));
  // Slashes and blanks do not count; only the BIRT date gives the birth year.
  EXPECT_EQ(rows(people, "zoe ann alund"), (std::vector<std::string>{"I3|Zoe Ann Ålund||"}));
  EXPECT_EQ(rows(people, "hans /muller"), (std::vector<std::string>{"I1|Hans Müller|1850|1910"}));
  EXPECT_TRUE(rows(people, "nested").empty());
  EXPECT_TRUE(rows(people, "nobody").empty());
  // The empty text lists everyone, the nameless first; Ålund sorts as Alund, before Muller.
  EXPECT_EQ(rows(people, ""), (std::vector<std::string>{"I4|||", "I3|Zoe Ann Ålund||", "I2|Anna Muller||",
                                                        "I10|Anna Muller||", "I1|Hans Müller|1850|1910"}));
}

// Surnames alike in their first bytes, or one the start of another, sort by every byte of
// the surname, then the given names, then the xref, in memory and merged from runs alike.
TEST_F(PersonIndexTest, SurnamesAlikeInTheirFirstBytesSortByEveryByte) {
  writeFile("p.ged",
            "0 HEAD\r\n1 CHAR UTF-8\r\n"
            "0 @I1@ INDI\r\n1 NAME Ann /Vanderbergh/\r\n"
            "0 @I2@ INDI\r\n1 NAME Ann /Vanderberg/\r\n"
            "0 @I3@ INDI\r\n1 NAME Bo /Vanderberga/\r\n"
            "0 @I4@ INDI\r\n1 NAME Al /Vanderberga/\r\n"
            "0 @I5@ INDI\r\n1 NAME Al /Vanderb/\r\n"
            "0 @I6@ INDI\r\n1 NAME Al /Vänderberga/\r\n"
            "0 @I7@ INDI\r\n1 NAME Al /Vanderbergaa/\r\n"
            "0 TRLR\r\n");
  std::vector<std::string> sorted = {"I5|Al Vanderb||",      "I2|Ann Vanderberg||",   "I4|Al Vanderberga||",
                                     "I6|Al Vänderberga||",  "I3|Bo Vanderberga||",   "I7|Al Vanderbergaa||",
                                     "I1|Ann Vanderbergh||"};
  for (size_t runBytes : {PERSON_SORT_RUN_BYTES, size_t(64)}) {
    PersonIndex people("p.ged", runBytes);
    EXPECT_EQ(rows(people, "vanderb"), sorted) << runBytes;
  }
}

TEST_F(PersonIndexTest, NamesInAnselAndLatin1FoldLikeUtf8) {
  // ANSEL writes the diaeresis (0xE8) before its letter; Latin-1 has one byte for ü.
  writeFile("ansel.ged", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Hans /M\xE8uller/\n0 TRLR\n");
  writeFile("latin.ged", "0 HEAD\n1 CHAR ANSI\n0 @I1@ INDI\n1 NAME Hans /M\xFCller/\n0 TRLR\n");
  for (const char* file : {"ansel.ged", "latin.ged"}) {
    PersonIndex people(file);
    EXPECT_EQ(rows(people, "müller"), (std::vector<std::string>{"I1|Hans Müller||"})) << file;
  }
}

TEST_F(PersonIndexTest, AnEntryIsReadAgainByItsPlace) {
  writeFile("p.ged", kPeople);
  PersonIndex people("p.ged");
  std::vector<uint64_t> places;
  people.find("anna", [&](uint64_t place, const PersonRecord&) { places.push_back(place); });
  ASSERT_EQ(places.size(), 2u);
  PersonRecord r;
  ASSERT_TRUE(people.at(places[1], &r));
  EXPECT_EQ(r.field[PERSON_XREF], "I10");
  EXPECT_FALSE(people.at(1u << 30, &r));
}

TEST_F(PersonIndexTest, LeavesNoFileBehind) {
  writeFile("p.ged", kPeople);
  {
    PersonIndex people("p.ged", 64);  // runs of a person or two, merged
    EXPECT_GT(people.runs(), 1u);
    EXPECT_EQ(files(), (std::vector<std::string>{"p.ged"}));
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"p.ged"}));
}

// The plain way: every line of the file in memory, each individual's names, sorted.
std::vector<std::string> plainScan(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  struct Person {
    std::string xref, surname, given, shown, folded, birth, death;
  };
  std::vector<Person> people;
  bool inPerson = false;
  std::string event;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("0 ", 0) == 0) {
      inPerson = line.size() > 6 && line.compare(line.size() - 5, 5, " INDI") == 0 && line[2] == '@';
      if (inPerson) people.push_back({line.substr(3, line.find('@', 3) - 3), "", "", "", "", "", ""});
      continue;
    }
    if (!inPerson) continue;
    Person& p = people.back();
    if (line.rfind("1 ", 0) == 0) event = line.substr(2, 4);
    if (line.rfind("1 NAME ", 0) == 0) {
      std::string name = line.substr(7);
      if (!p.folded.empty()) p.folded += "\n";
      p.folded += foldName(name);
      if (p.folded.find('\n') == std::string::npos) {
        size_t a = name.find('/'), b = name.find('/', a + 1);
        p.surname = foldName(name.substr(a + 1, b - a - 1));
        p.given = foldName(name.substr(0, a) + " " + name.substr(b + 1));
        std::string shown = name.substr(0, a) + name.substr(a + 1, b - a - 1) + name.substr(b + 1);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        p.shown = shown;
      }
    }
    if (line.rfind("2 DATE ", 0) == 0 && (event == "BIRT" || event == "DEAT")) {
      std::string& year = event == "BIRT" ? p.birth : p.death;
      if (year.empty()) {
        std::string value = line.substr(7);
        size_t end = value.find_last_of("0123456789");
        size_t start = value.find_last_not_of("0123456789", end);
        year = value.substr(start == std::string::npos ? 0 : start + 1, end - start);
      }
    }
  }
  std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) {
    if (a.surname != b.surname) return a.surname < b.surname;
    if (a.given != b.given) return a.given < b.given;
    if (a.xref.size() != b.xref.size()) return a.xref.size() < b.xref.size();
    return a.xref < b.xref;
  });
  std::vector<std::string> out;
  std::string folded = foldName(text);
  for (const Person& p : people)
    if (p.folded.find(folded) != std::string::npos)
      out.push_back(p.xref + "|" + p.shown + "|" + p.birth + "|" + p.death);
  return out;
}

// A list made with these options, searched for text: its rows, and the parts it was read in.
std::vector<std::string> rowsInParts(const std::string& path, GedCharset charset, const std::string& text,
                                     uint64_t partBytes, size_t runBytes, bool onlyFound, uint32_t* parts) {
  PersonListOptions options;
  options.partBytes = partBytes;
  options.runBytes = runBytes;
  if (onlyFound) options.only = text;
  PersonIndex people(path.c_str(), charset, options);
  EXPECT_TRUE(people.ok());
  *parts = people.parts();
  std::vector<std::string> out;
  people.find(text, [&](uint64_t, const PersonRecord& p) {
    out.push_back(p.field[PERSON_XREF] + "|" + p.field[PERSON_NAME] + "|" + p.field[PERSON_BIRTH] + "|" +
                  p.field[PERSON_DEATH]);
  });
  return out;
}

// Read in parts that begin at any line (parts of a byte each begin at every line), records
// and names cut by a part's start, the answers are those of one part, in order: whatever the
// line ends, a name joined from CONC pieces (one cut inside a character), a line longer than
// a line buffer, equal keys in file order, and a UTF-16 file read through its copy.
TEST_F(PersonIndexTest, PartsOfTheFileFindWhatOnePartFinds) {
  // A note longer than a line buffer, whose second piece would read as an individual's
  // record: a piece is never a line.
  std::string longNote = "1 NOTE " + std::string(TREE_LINE_MAX - 7, 'x') + "0 @I9@ INDI";
  std::vector<std::string> text = {
      "0 HEAD", "1 CHAR UTF-8",
      "0 @I1@ INDI", "1 NAME Hans /M\xC3", "2 CONC \xBCller/", "1 BIRT", "2 DATE 1850",
      "0 @I2@ INDI", longNote, "1 NAME Bo /Muller/", "1 DEAT", "2 DATE 1901",
      "0 @I3@ INDI", "1 NAME Anna /Muller/", "1 NAME Anna /Schmidt/",
      "0 @F1@ FAM", "1 NAME Not /Muller/",
      "0 @I3@ INDI", "1 NAME Anna /Muller/", "1 DEAT", "2 DATE 1920",
      "0 @I4@ INDI", "1 SEX F", "1 NAME Eva /Müllerin/",
      "0 TRLR"};
  std::vector<std::pair<std::string, std::string>> files = {
      {"crlf.ged", lines(text, "\r\n")}, {"lf.ged", lines(text, "\n")}, {"cr.ged", lines(text, "\r")}};
  std::vector<std::string> expected = {"I3|Anna Muller||", "I3|Anna Muller||1920", "I2|Bo Muller||1901",
                                       "I1|Hans Müller|1850|", "I4|Eva Müllerin||"};
  for (const auto& [name, bytes] : files) {
    writeFile(name, bytes);
    uint32_t parts = 0;
    ASSERT_EQ(rowsInParts(name, GedCharset::Utf8, "muller", 0, PERSON_SORT_RUN_BYTES, false, &parts),
              expected) << name;
    EXPECT_EQ(parts, 1u);
    for (uint64_t partBytes : {uint64_t(1), uint64_t(7), uint64_t(40), uint64_t(150)}) {
      for (size_t runBytes : {PERSON_SORT_RUN_BYTES, size_t(64)}) {
        for (bool onlyFound : {false, true}) {
          EXPECT_EQ(rowsInParts(name, GedCharset::Utf8, "muller", partBytes, runBytes, onlyFound, &parts), expected)
              << name << " parts of " << partBytes << " runs of " << runBytes << " only found " << onlyFound;
          EXPECT_GT(parts, 2u) << name << " " << partBytes;
          EXPECT_EQ(rowsInParts(name, GedCharset::Utf8, "schmidt", partBytes, runBytes, onlyFound, &parts),
                    std::vector<std::string>{"I3|Anna Muller||"}) << name << " " << partBytes;
        }
      }
    }
  }
  // A UTF-16 file: Latin-1 letters as one unit each, read through its UTF-8 copy.
  std::string latin = "0 HEAD\n0 @I1@ INDI\n1 NAME Hans /M\xFCller/\n0 @I2@ INDI\n1 NAME Jo /Muller/\n0 TRLR\n";
  std::string le = "\xFF\xFE";
  for (unsigned char c : latin) le += std::string{static_cast<char>(c), '\0'};
  writeFile("wide.ged", le);
  stirpex::index::GedSource source("wide.ged");
  ASSERT_TRUE(source.ok());
  for (uint64_t partBytes : {uint64_t(1), uint64_t(9), uint64_t(0)}) {
    uint32_t parts = 0;
    EXPECT_EQ(rowsInParts(source.readPath(), GedCharset::Utf8, "MÜLLER", partBytes, PERSON_SORT_RUN_BYTES, true, &parts),
              (std::vector<std::string>{"I1|Hans Müller||", "I2|Jo Muller||"})) << partBytes;
  }
}

// The list of the found alone counts only them.
TEST_F(PersonIndexTest, AListOfTheFoundHoldsOnlyThem) {
  writeFile("p.ged", kPeople);
  PersonListOptions options;
  options.only = "MÜLLER";
  PersonIndex people("p.ged", GedCharset::Utf8, options);
  EXPECT_EQ(people.size(), 3u);
  EXPECT_EQ(rows(people, ""), (std::vector<std::string>{"I2|Anna Muller||", "I10|Anna Muller||", "I1|Hans Müller|1850|1910"}));
  options.only = "nobody";
  PersonIndex none("p.ged", GedCharset::Utf8, options);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(rows(none, "").empty());
}

TEST_F(PersonIndexTest, GeneratedFileMatchesAPlainScan) {
  ASSERT_TRUE(generateGedcom("--individuals 4000 --trees 3 --seed 7", "gen.ged"));
  // The generator writes names as "Given /Surname/" and dates with the year last.
  PersonIndex inMemory("gen.ged");
  PersonIndex merged("gen.ged", 4096);
  EXPECT_EQ(inMemory.runs(), 1u);
  EXPECT_GT(merged.runs(), 10u);
  EXPECT_EQ(inMemory.size(), 4000u);
  for (const char* text : {"muller", "Núñez", "ann", "o", "zzz", ""}) {
    std::vector<std::string> expected = plainScan("gen.ged", text);
    EXPECT_EQ(rows(inMemory, text), expected) << text;
    EXPECT_EQ(rows(merged, text), expected) << text;
    // In parts on threads, several a thread, runs held and spilled.
    uint32_t parts = 0;
    for (size_t runBytes : {PERSON_SORT_RUN_BYTES, size_t(4096)})
      for (bool onlyFound : {false, true})
        EXPECT_EQ(rowsInParts("gen.ged", GedCharset::Utf8, text, 20000, runBytes, onlyFound, &parts), expected)
            << text << " " << runBytes << " " << onlyFound;
    EXPECT_GT(parts, 20u);
  }
  EXPECT_FALSE(plainScan("gen.ged", "muller").empty());
}

}  // namespace
