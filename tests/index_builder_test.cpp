// The index builder over GEDCOM files and their volumes, what GedFile's lookup
// answers for every xref, with the xref map and with the xrefs on disk, and the
// fetch of a record from its volume.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/reader.h"
#include <algorithm>
#include <thread>

#include "index/xref_disk.h"
#include "index/xref_map.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "core/cleanup.h"
#include "support/test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace fs = std::filesystem;

namespace {

std::vector<int16_t>& reported = raisedCodes();
const auto count = countRaised;

const std::string kFixtures = std::string(STIRPEX_TEST_FIXTURES) + "/index/";

class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("stirpex_build");
    dir_ = scratch_->path();
    reported.clear();
    recordRaisedCodes(true);
  }
  void TearDown() override {
    recordRaisedCodes(false);
    scratch_.reset();
  }
  // Offset and volume of key's record, or {-1, 0} when it is missing.
  static std::pair<int64_t, int16_t> entry(const GedFile& file, const std::string& key) {
    uint64_t place = file.lookup(key);
    if (place == GED_NO_PLACE) return {-1, 0};
    return {int64_t(placeOffset(place)), placeVolume(place)};
  }
  int indexFiles() const {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_)) n += e.path().filename().string().rfind("GDH", 0) == 0;
    return n;
  }
  std::optional<ScratchDir> scratch_;
  fs::path dir_;
};

TEST_F(BuilderTest, IndexesXrefLinesUpToTheTrailer) {
  GedFile t(kFixtures + "basic.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(t, "I1"), E(212, -1));  // defined twice: the last one counts
  EXPECT_EQ(entry(t, "N3"), E(-1, 0));    // level 1: no record
  EXPECT_EQ(entry(t, "F12"), E(118, -1)); // after CR LF lines
  EXPECT_EQ(entry(t, "I2"), E(178, -1));  // blanks before the level are not the line's start
  EXPECT_EQ(entry(t, "ABCDEFGHIJKL"), E(190, -1));
  EXPECT_EQ(entry(t, "X9"), E(-1, 0));    // the tag came first
  EXPECT_EQ(entry(t, "I99"), E(-1, 0));   // behind "1 TRLR"
  EXPECT_EQ(t.index().size(), 4u);         // the empty xref is not entered
  EXPECT_EQ(count(406), 1);
  EXPECT_EQ(count(405), 1);
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(BuilderTest, TrailerRecognitionCases) {
  struct Case {
    const char* text;
    const char* indexed_after;  // a key that is indexed only when the build went on
    bool goes_on;
  } cases[] = {
      {"0 TRLR\n0 @A@ INDI\n", "A", false},
      {"2 TRLR\n0 @A@ INDI\n", "A", false},
      {"0 TRLRX\n0 @A@ INDI\n", "A", false},
      {"0 TRL\n0 @A@ INDI\n", "A", true},
      {"0 TRL\r0 @A@ INDI\n", "A", true},
      {"0 TEXT TRLR\n0 @A@ INDI\n", "A", true},
      {"0 TRLE\n0 @A@ INDI\n", "A", true},
      {"0 trlr\n0 @A@ INDI\n", "A", true},
      {"0 @B@ TRLR\n0 @A@ INDI\n", "A", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream("t.ged", std::ios::binary) << c.text;
    GedFile t("t.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
    EXPECT_EQ(entry(t, c.indexed_after).first >= 0, c.goes_on);
  }
}

TEST_F(BuilderTest, LongXrefsReportEachFurtherCharacterAndAreKeptWhole) {
  std::string key14 = "ABCDEFGHIJKLMN";
  std::string key700(700, 'L');
  std::ofstream("long.ged", std::ios::binary)
      << "0 @" << key14 << "@ INDI\n0 @" << key700 << "@ INDI\n0 @I5@ INDI\n0 TRLR\n";
  GedFile t("long.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  EXPECT_EQ(count(405), 3 + (700 - 11));
  EXPECT_EQ(entry(t, key14).first, 0);
  EXPECT_EQ(entry(t, "ABCDEFGHIJKL").first, -1);
  EXPECT_EQ(entry(t, key700).first, 24);
  EXPECT_EQ(entry(t, std::string(512, 'L')).first, -1);
  EXPECT_GT(entry(t, "I5").first, 0);
}

TEST_F(BuilderTest, ContinuesIntoTheNextVolume) {
  GedFile t(kFixtures + "FAMILY.GED", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(t, "I1"), E(8, -1));
  EXPECT_EQ(entry(t, "S1"), E(0, 0));
  EXPECT_EQ(entry(t, "I9"), E(40, 0));
  EXPECT_EQ(entry(t, "I10"), E(-1, 0));
  EXPECT_EQ(t.volumePath(0), kFixtures + "FAMILY.G00");
  EXPECT_EQ(t.volumePath(-1), kFixtures + "FAMILY.GED");
  EXPECT_TRUE(reported.empty());
}

TEST_F(BuilderTest, VolumeNamesMatchWithoutRegardToCase) {
  GedFile t(kFixtures + "mixed/Tree.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(t, "A1"), E(7, -1));
  EXPECT_EQ(entry(t, "A2"), E(0, 0));
  EXPECT_EQ(entry(t, "A3"), E(0, 1));
  EXPECT_EQ(t.volumePath(1), kFixtures + "mixed/tree.G01");
  EXPECT_TRUE(reported.empty());
}

// Without a trailer the build ends with the last volume there is, keeping all it read.
TEST_F(BuilderTest, FileWithoutTrailerEndsTheBuildQuietly) {
  GedFile t(kFixtures + "notrailer.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  EXPECT_EQ(entry(t, "I1").first, 0);
  EXPECT_EQ(entry(t, "I2").first, 21);
  EXPECT_TRUE(reported.empty());
}

TEST_F(BuilderTest, PathsLongerThanTheHeaderFieldAreUsedWhole) {
  fs::path deep = dir_ / std::string(100, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  std::ofstream((deep / "LONG.GED").string(), std::ios::binary) << "0 @I1@ INDI\n";
  std::ofstream((deep / "LONG.G00").string(), std::ios::binary) << "0 @I2@ INDI\n0 TRLR\n";
  std::string base = (deep / "LONG.GED").string();
  ASSERT_GT(base.size(), 160u);
  GedFile file(base, GED_XREF_MEMORY_BUDGET, &recordingReporter());
  EXPECT_EQ(file.volumePath(0), (deep / "LONG.G00").string());
  EXPECT_EQ(file.lookup("@I1@"), 0u);
  EXPECT_EQ(file.lookup("@I2@"), makePlace(0, 0));
  EXPECT_TRUE(reported.empty());
}

TEST_F(BuilderTest, VolumeOpenedAsTheBaseFileIsReadOnce) {
  std::ofstream("PART.G00", std::ios::binary) << "0 @I1@ INDI\n";
  std::ofstream("PART.G01", std::ios::binary) << "0 @I2@ INDI\n0 TRLR\n";
  GedFile t("PART.G00", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(t, "I1"), E(0, -1));
  EXPECT_EQ(entry(t, "I2"), E(0, 1));
  EXPECT_TRUE(reported.empty());
}

// A line cut across two volumes is entered with the volume its level digit stands in.
TEST_F(BuilderTest, LineCutAcrossVolumesKeepsTheVolumeOfItsStart) {
  std::ofstream("CUT.GED", std::ios::binary) << "0 HEAD\r\n0 @I";
  std::ofstream("CUT.G00", std::ios::binary) << "4@ INDI\r\n0 @I5@ INDI\r\n0 TRLR\r\n";
  GedFile t("CUT.GED", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(t, "I4"), E(8, -1));
  EXPECT_EQ(entry(t, "I5"), E(9, 0));
}

// A file that is not there is error 410, which ends the program; no index file is left.
TEST_F(BuilderTest, MissingFileIsFatalError410) {
  stirpex::index::VolumeFiles volumes("nowhere.ged");
  EXPECT_EQ(thrownText([&] { stirpex::index::buildIndex(volumes, GED_XREF_MEMORY_BUDGET, &recordingReporter()); }),
            "Could Not Open A File.\nopening nowhere.ged: No such file or directory");
  EXPECT_EQ(indexFiles(), 0);
}

// A GEDCOM file that cannot be read ends the program with a message that says why, never a
// short index; a pipe ends it before its opening could wait for a writer.
TEST_F(BuilderTest, UnreadableGedcomFileEndsTheProgram) {
  fs::create_directory("folder.ged");
  ASSERT_EQ(mkfifo("pipe.ged", 0600), 0);
  for (const char* name : {"folder.ged", "pipe.ged"}) {
    std::string kind = std::string(name) == "pipe.ged" ? "pipe" : "folder";
    stirpex::index::VolumeFiles volumes(name);
    EXPECT_EQ(thrownText([&] { stirpex::index::buildIndex(volumes, GED_XREF_MEMORY_BUDGET, &recordingReporter()); }),
              "Could not read the GEDCOM file.\n" + std::string(name) + " is a " + kind);
    EXPECT_TRUE(reported.empty());
  }
}

// A GEDCOM file of n individuals I1..In.
void writeMany(const char* path, int n) {
  std::ofstream out(path, std::ios::binary);
  out << "0 HEAD\r\n";
  for (int i = 1; i <= n; ++i) out << "0 @I" << i << "@ INDI\r\n1 NAME N" << i << "\r\n";
  out << "0 TRLR\r\n";
}

// A limit on file sizes makes every write at or beyond limit fail, and one across it short.
// Xrefs on disk whose file cannot take more (the disk is full) go on in memory: the write
// error once, and the index answers for every xref just as with its file.
TEST_F(BuilderTest, XrefsOnAFullDiskGoOnInMemory) {
  writeMany("many.ged", 3000);
  GedFile twin("many.ged", 0, &recordingReporter());
  reported.clear();
  std::unique_ptr<GedFile> t;
  {
    FileSizeLimit limit(20000);
    t = std::make_unique<GedFile>("many.ged", 0, &recordingReporter());
  }
  EXPECT_EQ(reported, std::vector<int16_t>{408});
  EXPECT_EQ(indexFiles(), 1);  // the twin's
  EXPECT_EQ(t->index().size(), 3000u);
  for (int i = 1; i <= 3000; ++i) {
    std::string k = "I" + std::to_string(i);
    ASSERT_EQ(entry(*t, k), entry(twin, k)) << k;
  }
  EXPECT_EQ(reported, std::vector<int16_t>{408});
}

// The descriptor of the index file in the current folder (a file "GDH...").
int indexFileDescriptor(const fs::path& dir) {
  for (auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    fs::path target = fs::read_symlink(e.path(), ec);
    if (!ec && target.parent_path() == dir && target.filename().string().rfind("GDH", 0) == 0)
      return std::stoi(e.path().filename().string());
  }
  return -1;
}

// The finished index is as good as its file: when a lookup cannot read it, the program ends
// rather than take the record for missing.
TEST_F(BuilderTest, IndexFileThatCannotBeReadLaterEndsTheProgram) {
  writeMany("many.ged", 3000);
  GedFile t("many.ged", 0, &recordingReporter());
  EXPECT_NE(t.lookup("I2999"), GED_NO_PLACE);
  int handle = indexFileDescriptor(fs::canonical(dir_));
  ASSERT_GE(handle, 0);
  int fd = ::open(fs::read_symlink("/proc/self/fd/" + std::to_string(handle)).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, handle), handle);
  ::close(fd);
  EXPECT_EQ(thrownText([&] { t.lookup("I5"); }), "Could not read the index file.");
  EXPECT_EQ(reported, std::vector<int16_t>{402}) << "the failed read is said first";
  stirpex::core::cleanUpForFatalEnd();
  EXPECT_EQ(indexFiles(), 0);  // the fatal end removes the index file
}

// The build enters each xref a little after reading it: its complaints still come in the
// order of the lines, a long xref's after the duplicates before it.
TEST_F(BuilderTest, ComplaintsComeInTheOrderOfTheLines) {
  std::ofstream("order.ged", std::ios::binary)
      << "0 HEAD\r\n0 @I1@ INDI\r\n0 @I1@ INDI\r\n0 @ABCDEFGHIJKL@ INDI\r\n0 @I2@ INDI\r\n"
         "0 @I2@ INDI\r\n0 @ABCDEFGHIJKLM@ INDI\r\n0 @I2@ INDI\r\n0 TRLR\r\n";
  // (The build alone: a file's opening shows each warning once, when it ends.)
  stirpex::index::VolumeFiles volumes("order.ged");
  std::unique_ptr<stirpex::index::XrefIndex> t = stirpex::index::buildIndex(volumes, GED_XREF_MEMORY_BUDGET, &recordingReporter());
  EXPECT_EQ(reported, (std::vector<int16_t>{406, 405, 406, 405, 405, 406}));
  EXPECT_EQ(t->find("I2").place, 107u);  // the last of three
  EXPECT_EQ(t->find("ABCDEFGHIJKLM").place, 83u);
}

// The build reads the file a chunk at a time and takes most lines whole: every form of line,
// cut by the end of a chunk at each of its bytes, gives the same entries and complaints as
// when it stands inside a chunk.
TEST_F(BuilderTest, LinesCutByTheEndOfAReadGiveTheSameIndex) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, int64_t>> entries;  // key, offset from the text's start
    std::vector<int16_t> complaints;
    bool stops = false;  // at a trailer in the text: the key after it is not entered
  } cases[] = {
      {"0 @I12345@ INDI\r\n", {{"I12345", 0}}, {}},
      {"0 @ABCDEFGHIJK@ INDI\n", {{"ABCDEFGHIJK", 0}}, {}},
      {"0 @ABCDEFGHIJKL@ INDI\n", {{"ABCDEFGHIJKL", 0}}, {405}},
      {"0 @I1\n@ INDI\n", {{"I1\n", 0}}, {}},
      {"0 TIME 1\n0 @A1@ X\n", {{"A1", 9}}, {}},
      {"0\n@A2@ X\n", {{"A2", 0}}, {}},
      {"x 0 @A3@ X\r\n", {{"A3", 2}}, {}},
      {"x 7 @A7@ X\r\n", {}, {}},
      {"12 @A4@ X\r\r\n", {}, {}},
      {"1 @A8@ CONT x\n", {}, {}},
      {"0 @@ X\n0 @A5@ Y\n", {{"A5", 7}}, {}},
      {"0 @A6@ X\n0 @A6@ Y\n", {{"A6", 9}}, {406}},
      {"1 NAME A\r\n", {}, {}},
      {"1 NOTE 2 @N1@ X\n", {}, {}},
      {"0 TRLR\n", {}, {}, true},
  };
  const int64_t chunk = int64_t(GED_INDEX_READ_CHUNK);
  for (const Case& c : cases) {
    for (int64_t start = chunk - int64_t(c.text.size()) - 1; start <= chunk + 1; ++start) {
      SCOPED_TRACE(testing::Message() << c.text << " at " << start);
      // Short lines up to the text, as in a real file, so that it is reached line by line.
      std::string text = "0 HEAD\n";
      while (int64_t(text.size()) + 16 + 9 <= start) text += "1 NOTE abcdefgh\n";
      text += "1 NOTE " + std::string(size_t(start) - text.size() - 8, 'x') + "\n" + c.text + "0 @Z@ INDI\n0 TRLR\n";
      std::ofstream("cut.ged", std::ios::binary) << text;
      reported.clear();
      GedFile t("cut.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
      for (auto& [key, offset] : c.entries) EXPECT_EQ(entry(t, key), std::make_pair(start + offset, int16_t(-1)));
      EXPECT_EQ(entry(t, "Z").first, c.stops ? -1 : start + int64_t(c.text.size()));
      EXPECT_EQ(t.index().size(), c.entries.size() + (c.stops ? 0 : 1));
      EXPECT_EQ(reported, c.complaints);
    }
  }
}

// An xref map with room for some ten thousands of keys: the xrefs past it go to disk. Keys
// entered twice (both on disk, or first in the map and again on disk) report 406 once each
// and keep their last place; a key too long for a page on disk is found as well.
TEST_F(BuilderTest, XrefsPastTheMapGoToDiskWithTheSameAnswers) {
  constexpr int kRecords = 70000;
  std::ostringstream text;
  std::map<std::string, uint32_t> expected;
  text << "0 HEAD\r\n";
  auto record = [&](const std::string& key) {
    expected[key] = uint32_t(text.tellp());
    text << "0 @" << key << "@ INDI\r\n";
  };
  for (int i = 0; i < kRecords; ++i) record("I" + std::to_string(i));
  record("I5");                          // in the map, again on disk
  record("I69000");                      // on disk twice
  record("ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // too long for the disk
  record("ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // and again
  text << "0 TRLR\r\n";
  std::ofstream("many.ged", std::ios::binary) << text.str();
  reported.clear();
  {
    GedFile t("many.ged", size_t(2) << 20, &recordingReporter());
    EXPECT_EQ(count(406), 3);
    EXPECT_EQ(count(405), 30);
    ASSERT_NE(t.index().map(), nullptr);
    EXPECT_GT(t.index().map()->size(), 10000u);
    EXPECT_LT(t.index().map()->size(), 69000u);
    EXPECT_FALSE(t.index().allMapped());
    EXPECT_EQ(t.index().size(), expected.size());
    EXPECT_EQ(indexFiles(), 1);
    for (auto& [key, offset] : expected) ASSERT_EQ(t.lookup(key), offset) << key;
    EXPECT_EQ(t.lookup("I70000"), GED_NO_PLACE);
    EXPECT_EQ(t.lookup("ABCDEFGHIJKLMNOPQRSTUVWXY"), GED_NO_PLACE);
  }
  EXPECT_EQ(indexFiles(), 0);
}

// Lookups change nothing: threads that share one file find every record at once.
TEST_F(BuilderTest, ThreadsShareOneFilesLookups) {
  writeMany("many.ged", 20000);
  for (size_t budget : {GED_XREF_MEMORY_BUDGET, size_t(0)}) {
    SCOPED_TRACE(budget);
    const GedFile file("many.ged", budget, &recordingReporter());
    std::vector<uint64_t> alone;
    for (int i = 1; i <= 20000; ++i) alone.push_back(file.lookup("I" + std::to_string(i)));
    std::vector<std::vector<uint64_t>> found(4);
    std::vector<std::thread> threads;
    for (auto& mine : found)
      threads.emplace_back([&file, &mine] {
        for (int i = 20000; i >= 1; --i) mine.push_back(file.lookup("I" + std::to_string(i)));
        std::reverse(mine.begin(), mine.end());
      });
    for (auto& t : threads) t.join();
    for (const auto& mine : found) EXPECT_EQ(mine, alone);
  }
}

// Offsets of every "n @X@" line in text, as the builder is meant to find them.
std::map<std::string, uint32_t> expectedOffsets(const std::string& text) {
  std::map<std::string, uint32_t> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t digit = line.find_first_not_of(' ');
    if (digit != std::string::npos && std::isdigit(static_cast<unsigned char>(line[digit]))) {
      size_t at = line.find_first_not_of("0123456789 ", digit);
      if (at != std::string::npos && line[at] == '@') {
        size_t close = line.find('@', at + 1);
        if (close != std::string::npos) out[line.substr(at + 1, close - at - 1)] = uint32_t(pos + digit);
      } else if (at != std::string::npos && line.compare(at, 4, "TRLR") == 0) {
        break;
      }
    }
    pos = end + 1;
  }
  return out;
}

// Every record of the file at path is found at its offset, with the xrefs in the xref map
// and, again, with an xref map too small for them all (the rest go to disk) and with none.
class EveryRecordTest : public BuilderTest {
 protected:
  void expectEveryRecordFound(const std::string& path) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto expected = expectedOffsets(text);
    ASSERT_FALSE(expected.empty());
    for (size_t budget : {GED_XREF_MEMORY_BUDGET, size_t(2) << 20, size_t(0)}) {
      SCOPED_TRACE(budget);
      reported.clear();
      auto file = std::make_unique<GedFile>(path, budget, &recordingReporter());
      EXPECT_EQ(file->index().size(), expected.size());
      for (auto& [key, offset] : expected) ASSERT_EQ(file->lookup(key), offset) << key;
      bool allMapped = budget == GED_XREF_MEMORY_BUDGET || (budget > 0 && expected.size() < 50000);
      EXPECT_EQ(file->index().allMapped(), allMapped);
      EXPECT_EQ(indexFiles(), allMapped ? 0 : 1);
      EXPECT_EQ(count(406), 0);
      file.reset();
      EXPECT_EQ(indexFiles(), 0);
    }
  }
};

// Our fixtures of real exports' special cases, and files large enough to move the index to disk.
TEST_F(EveryRecordTest, ExportsAndLargeFiles) {
  std::ostringstream big;
  big << "0 HEAD\r\n1 CHAR ASCII\r\n";
  for (int i = 1; i <= 3000; ++i)
    big << "0 @I" << i << "@ INDI\r\n1 NAME Person " << i << " /Test/\r\n1 FAMS @F" << (i + 1) / 2
        << "@\r\n" << (i % 2 ? "0 @F" + std::to_string((i + 1) / 2) + "@ FAM\r\n" : "");
  big << "0 TRLR\r\n";
  std::ofstream("big.ged", std::ios::binary) << big.str();
  for (const char* name : {"lf_utf8.ged", "fam_first.ged"})
    expectEveryRecordFound(std::string(STIRPEX_TEST_FIXTURES) + "/exports/" + name);
  expectEveryRecordFound("big.ged");
  ASSERT_TRUE(generateGedcom("--individuals 20000 --trees 5 --eol lf", "gen.ged"));
  expectEveryRecordFound("gen.ged");
}

TEST_F(EveryRecordTest, SharedRealFiles) {
  std::string dir = sharedPath("testdata");
  if (dir.empty()) GTEST_SKIP() << kNoShared;
  for (const char* name : {"gramps_data.ged", "gramps_sample.ged", "lifelines_ti.ged"})
    expectEveryRecordFound(dir + "/" + name);
}

TEST_F(BuilderTest, GedFileLookupAndFetch) {
  auto* file = new GedFile(kFixtures + "basic.ged");
  EXPECT_EQ(file->lookup(""), GED_NO_PLACE);
  EXPECT_EQ(file->lookup("@F12@"), 118u);
  EXPECT_EQ(file->lookup("@NONE@"), GED_NO_PLACE);
  {
    stirpex::core::Arena arena(35000);
    GedNode* root = file->fetch(arena, "@F12@", 12000, recordingReporter());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->text).substr(0, 9), "@F12@ FAM");
    ASSERT_NE(root->first_child, nullptr);
    EXPECT_EQ(std::string(tagOf(root->first_child)).substr(0, 4), "HUSB");
    EXPECT_EQ(file->fetch(arena, "@NONE@", 12000, recordingReporter()), nullptr);
    EXPECT_EQ(file->fetch(arena, "", 12000, recordingReporter()), nullptr);
    GedNode* i1 = file->fetch(arena, "I1", 12000, recordingReporter());
    ASSERT_NE(i1, nullptr);
    ASSERT_NE(i1->first_child, nullptr);
    EXPECT_NE(std::string(i1->first_child->text).find("Second"), std::string::npos);
  }
  delete file;
}

// A record far longer than what a fetch reads at first comes whole, and so does the last
// record of a file without a trailer.
TEST_F(BuilderTest, FetchReadsARecordWholeWhateverItsSize) {
  std::string notes;
  for (int i = 0; i < 3000; ++i) notes += "1 NOTE line " + std::to_string(i) + " of a long record\n";
  std::ofstream("big.ged", std::ios::binary) << "0 HEAD\n0 @N1@ NOTE\n" << notes << "0 @I1@ INDI\n1 NAME A /B/\n";
  GedFile file("big.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  stirpex::core::Arena arena(35000);
  GedNode* n1 = file.fetch(arena, "N1", 100, recordingReporter());
  ASSERT_NE(n1, nullptr);
  size_t children = 0;
  GedNode* last = nullptr;
  for (GedNode* c = n1->first_child; c; c = c->next_sibling) last = c, ++children;
  EXPECT_EQ(children, 3000u);
  ASSERT_NE(last, nullptr);
  EXPECT_NE(std::string(last->text).find("line 2999 of"), std::string::npos);
  GedNode* i1 = file.fetch(arena, "@I1@", 100, recordingReporter());
  ASSERT_NE(i1, nullptr);
  ASSERT_NE(i1->first_child, nullptr);
  EXPECT_EQ(std::string(tagOf(i1->first_child)).substr(0, 4), "NAME");
}

TEST_F(BuilderTest, FetchReadsFromTheRecordsVolume) {
  GedFile file(kFixtures + "FAMILY.GED", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  stirpex::core::Arena arena(35000);
  GedNode* i1 = file.fetch(arena, "@I1@", 12000, recordingReporter());
  ASSERT_NE(i1, nullptr);
  EXPECT_EQ(std::string(i1->text).substr(0, 9), "@I1@ INDI");
  GedNode* i9 = file.fetch(arena, "@I9@", 12000, recordingReporter());
  ASSERT_NE(i9, nullptr);
  EXPECT_EQ(std::string(i9->text).substr(0, 9), "@I9@ INDI");
}

}  // namespace
