// The GEDCOM file as opened: the forms of its bytes (8-bit, UTF-16 of either
// order with or without a mark), whether it is GEDCOM at all, and the UTF-8 copy
// of a UTF-16 file with its volumes: made once, read by the index, removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/cleanup.h"
#include "core/node.h"
#include "index/ged_file.h"
#include "index/ged_source.h"
#include "support/test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace fs = std::filesystem;

namespace {

// text (ASCII) as UTF-16 of the order, with the mark when asked.
std::string wide(const std::string& text, GedUtf16 order, bool bom) {
  std::string out = bom ? (order == GedUtf16::Le ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (char c : text) out += order == GedUtf16::Le ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

std::vector<std::string> copiesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("GDU", 0) == 0) out.push_back(e.path().string());
  return out;
}

TEST(GedSourceForm, RecognisedFromTheFirstBytes) {
  const std::string head = "0 HEAD\r\n1 CHAR UNICODE\r\n";
  struct Case {
    std::string bytes;
    GedUtf16 utf16;
    bool bom;
    bool gedcom;
  };
  const Case cases[] = {
      {head, GedUtf16::None, false, true},
      {"\xEF\xBB\xBF" + head, GedUtf16::None, false, true},
      {"\r\n  \t0\tHEAD\n", GedUtf16::None, false, true},
      {"0 head\n", GedUtf16::None, false, true},
      {wide(head, GedUtf16::Le, true), GedUtf16::Le, true, true},
      {wide(head, GedUtf16::Be, true), GedUtf16::Be, true, true},
      {wide(head, GedUtf16::Le, false), GedUtf16::Le, false, true},
      {wide(head, GedUtf16::Be, false), GedUtf16::Be, false, true},
      {wide("\r\n0 HEAD", GedUtf16::Le, false), GedUtf16::Le, false, true},
      {wide("Name,Born", GedUtf16::Le, true), GedUtf16::Le, true, false},  // UTF-16, not GEDCOM
      {wide("Name,Born", GedUtf16::Le, false), GedUtf16::None, false, false},
      {"0 HEADING\n", GedUtf16::None, false, false},
      {"0HEAD\n", GedUtf16::None, false, false},
      {"1 SOUR X\n0 HEAD\n", GedUtf16::None, false, false},
      {"", GedUtf16::None, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    auto bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    GedTextForm form = textForm(bytes, c.bytes.size());
    EXPECT_EQ(form.utf16, c.utf16);
    EXPECT_EQ(form.bom, c.bom);
    EXPECT_EQ(beginsWithHead(textHead(bytes, c.bytes.size(), form)), c.gedcom);
  }
}

class GedSourceTest : public ::testing::Test {
 protected:
  ScratchDir dir_{"ged_source_test_"};
  stirpex::core::Arena arena_{5000};
};

// A UTF-16 file with its volumes (the second with a mark of its own, the first cut inside a
// line) is read as one UTF-8 copy: the index finds every record in it and fetches them.
TEST_F(GedSourceTest, Utf16WithVolumesIsReadThroughOneCopy) {
  const std::string text =
      "0 HEAD\r\n1 CHAR UNICODE\r\n0 @I1@ INDI\r\n1 NAME Ann\r\n0 @I2@ INDI\r\n1 NAME Bo\r\n0 TRLR\r\n";
  std::string bytes = wide(text, GedUtf16::Be, true);
  size_t cut = bytes.size() / 2 + 1;  // inside a character
  writeFile("FAMILY.GED", bytes.substr(0, cut));
  writeFile("FAMILY.G00", "\xFE\xFF" + bytes.substr(cut));
  {
    GedFile file("FAMILY.GED");
    EXPECT_EQ(file.problem(), "");
    EXPECT_EQ(file.source().path(), "FAMILY.GED");
    std::vector<std::string> copies = copiesIn(dir_.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(file.source().readPath(), copies[0]);
    EXPECT_EQ(readFile(copies[0]), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(file.charset(), GedCharset::Utf8);
    GedNode* bo = file.fetch(arena_, "@I2@", 100, recordingReporter());
    ASSERT_NE(bo, nullptr);
    EXPECT_STREQ(bo->first_child->text, "NAME Bo");
  }
  EXPECT_TRUE(copiesIn(dir_.path()).empty()) << "the copy goes with the file";
}

// A file opened with its index left for later gives at once what its first lines are shown
// with (its character set, the path of its first volume); the index built afterwards finds
// the records of every volume, as one built on opening does.
TEST_F(GedSourceTest, IndexBuiltLaterFindsWhatOneBuiltOnOpeningFinds) {
  writeFile("LATER.GED", "0 HEAD\n1 CHAR ANSI\n0 @I1@ INDI\n1 NAME Ann\n");
  writeFile("LATER.G00", "0 @I2@ INDI\n1 NAME Bo\n0 TRLR\n");
  GedFile later("LATER.GED", GedFile::IndexLater{});
  EXPECT_EQ(later.problem(), "");
  EXPECT_FALSE(later.indexed());
  EXPECT_EQ(later.charset(), GedCharset::Windows1252);
  EXPECT_EQ(later.volumePath(-1), "LATER.GED");
  later.buildIndex(GED_XREF_MEMORY_BUDGET, &recordingReporter());
  ASSERT_TRUE(later.indexed());
  GedFile now("LATER.GED");
  for (const char* xref : {"@I1@", "@I2@", "@I3@"}) {
    SCOPED_TRACE(xref);
    EXPECT_EQ(later.lookup(xref), now.lookup(xref));
  }
  EXPECT_NE(later.lookup("@I2@"), GED_NO_PLACE);
  GedNode* bo = later.fetch(arena_, "@I2@", 100, recordingReporter());
  ASSERT_NE(bo, nullptr);
  EXPECT_STREQ(bo->first_child->text, "NAME Bo");
}

// An 8-bit file is read as it is, without a copy.
TEST_F(GedSourceTest, EightBitFilesAreReadAsTheyAre) {
  writeFile("a.ged", "0 HEAD\n0 @I1@ INDI\n0 TRLR\n");
  GedSource source("a.ged");
  EXPECT_TRUE(source.ok());
  EXPECT_EQ(source.readPath(), "a.ged");
  EXPECT_TRUE(copiesIn(dir_.path()).empty());
  FILE* out = std::tmpfile();
  EXPECT_EQ(source.encodeOutput(out), out);
  std::fclose(out);
}

// Where no copy can be made, the file is not opened: a message naming it and the reason,
// an empty index, and nothing left behind.
TEST_F(GedSourceTest, NoRoomForTheCopyIsAProblemNamingTheFile) {
  fs::path source = dir_.path() / "wide.ged";
  writeFile(source.string(), wide("0 HEAD\r\n0 @I1@ INDI\r\n0 TRLR\r\n", GedUtf16::Le, true));
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(fs::current_path());  // the current directory no longer exists
  GedFile file(source.c_str());
  EXPECT_EQ(file.problem(), source.string() +
                                " is a UTF-16 file, and its UTF-8 copy could not be made in the current "
                                "directory: No such file or directory");
  EXPECT_EQ(file.lookup("@I1@"), GED_NO_PLACE);
  fs::current_path(dir_.path());
  EXPECT_TRUE(copiesIn(dir_.path()).empty());
}

// A fatal end while the file is open removes its copy, as it removes every temporary file.
TEST_F(GedSourceTest, FatalEndRemovesTheCopy) {
  writeFile("wide.ged", wide("0 HEAD\r\n0 TRLR\r\n", GedUtf16::Le, false));
  EXPECT_EXIT(
      {
        GedSource source("wide.ged");
        if (copiesIn(".").size() != 1) std::_Exit(3);
        stirpex::core::cleanUpForFatalEnd();  // as a boundary does before its exit
        std::_Exit(255);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(copiesIn(dir_.path()).empty());
}

}  // namespace
