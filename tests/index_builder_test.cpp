// The index builder over GEDCOM files and their volumes, GedFile and the
// three-step record fetch.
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
#include "index/bucket_format.h"
#include "index/xref_disk.h"
#include "index/xref_map.h"
#include "index/bucket_io.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "core/cleanup.h"
#include "support/test_support.h"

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
    ged_mode = 0;
  }
  void TearDown() override {
    recordRaisedCodes(false);
    gedhash_set_xref_budget(GED_XREF_MEMORY_BUDGET);
    scratch_.reset();
  }
  // Offset and volume stored for key, or {-1, 0} when it is missing.
  static std::pair<int64_t, int16_t> entry(GedHashTable* t, const std::string& key) {
    uint8_t buf[GED_INDEX_DATA_SIZE + 4];
    uint16_t len = 0;
    int16_t st = 0;
    gedhash_find(t, key.data(), uint16_t(key.size()), buf, &len, &st, sizeof buf);
    if (st != 1) return {-1, 0};
    EXPECT_EQ(len, GED_INDEX_DATA_SIZE);
    std::optional<GedIndexEntry> e = ged_index_entry_decode({reinterpret_cast<char*>(buf), len});
    return {int64_t(e->offset), e->volume};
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
  GedHashTable t;
  ASSERT_EQ(gedhash_build_index(&t, (kFixtures + "basic.ged").c_str(), 201, 20000), &t);
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(&t, "I1"), E(212, -1));  // defined twice: the last one counts
  EXPECT_EQ(entry(&t, "N3"), E(34, -1));   // level 1
  EXPECT_EQ(entry(&t, "F12"), E(118, -1)); // after CR LF lines
  EXPECT_EQ(entry(&t, "I2"), E(178, -1));  // blanks before the level are not the line's start
  EXPECT_EQ(entry(&t, "ABCDEFGHIJKL"), E(190, -1));
  EXPECT_EQ(entry(&t, "X9"), E(-1, 0));    // the tag came first
  EXPECT_EQ(entry(&t, "I99"), E(-1, 0));   // behind "1 TRLR"
  EXPECT_EQ(t.entry_count, 5u);            // the empty xref is not entered
  EXPECT_EQ(count(406), 1);
  EXPECT_EQ(count(405), 1);
  EXPECT_EQ(reported.size(), 2u);
  // The stream stands just after the trailer's last letter.
  ASSERT_NE(t.ged_stream, nullptr);
  EXPECT_EQ(std::ftell(t.ged_stream), 271);
  EXPECT_EQ(t.key_range, 295u / 160);
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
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
    GedHashTable t;
    gedhash_build_index(&t, "t.ged", 71, 8000);
    EXPECT_EQ(entry(&t, c.indexed_after).first >= 0, c.goes_on);
    if (t.ged_stream) std::fclose(t.ged_stream);
    gedhash_destroy(&t);
  }
}

TEST_F(BuilderTest, LongXrefsReportEachFurtherCharacterAndAreKeptWhole) {
  std::string key14 = "ABCDEFGHIJKLMN";
  std::string key700(700, 'L');
  std::ofstream("long.ged", std::ios::binary)
      << "0 @" << key14 << "@ INDI\n0 @" << key700 << "@ INDI\n0 @I5@ INDI\n0 TRLR\n";
  GedHashTable t;
  gedhash_build_index(&t, "long.ged", 71, 8000);
  EXPECT_EQ(count(405), 3 + (700 - 11));
  EXPECT_EQ(entry(&t, key14).first, 0);
  EXPECT_EQ(entry(&t, "ABCDEFGHIJKL").first, -1);
  EXPECT_EQ(entry(&t, std::string(512, 'L')).first, 24);  // kept up to 512 characters
  EXPECT_GT(entry(&t, "I5").first, 0);
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

TEST_F(BuilderTest, ContinuesIntoTheNextVolume) {
  GedHashTable t;
  gedhash_build_index(&t, (kFixtures + "FAMILY.GED").c_str(), 201, 20000);
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(&t, "I1"), E(8, -1));
  EXPECT_EQ(entry(&t, "S1"), E(0, 0));
  EXPECT_EQ(entry(&t, "I9"), E(40, 0));
  EXPECT_EQ(entry(&t, "I10"), E(-1, 0));
  EXPECT_EQ(t.volume, 0);
  EXPECT_EQ(t.ged_path, kFixtures + "FAMILY.G00");
  EXPECT_TRUE(reported.empty());
  // Fetching a record of the base file switches back to it.
  EXPECT_EQ(gedhash_lookup_offset(&t, "@I1@"), 8u);
  EXPECT_EQ(t.volume, -1);
  EXPECT_EQ(t.ged_path, kFixtures + "FAMILY.GED");
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

TEST_F(BuilderTest, VolumeNamesMatchWithoutRegardToCase) {
  GedHashTable t;
  gedhash_build_index(&t, (kFixtures + "mixed/Tree.ged").c_str(), 71, 8000);
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(&t, "A1"), E(7, -1));
  EXPECT_EQ(entry(&t, "A2"), E(0, 0));
  EXPECT_EQ(entry(&t, "A3"), E(0, 1));
  EXPECT_EQ(t.ged_path, kFixtures + "mixed/tree.G01");
  EXPECT_TRUE(reported.empty());
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

// Without a trailer the build ends with the last volume there is, keeping all it read.
TEST_F(BuilderTest, FileWithoutTrailerEndsTheBuildQuietly) {
  GedHashTable t;
  gedhash_build_index(&t, (kFixtures + "notrailer.ged").c_str(), 71, 8000);
  EXPECT_EQ(entry(&t, "I1").first, 0);
  EXPECT_EQ(entry(&t, "I2").first, 21);
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(t.volume, -1);
  ASSERT_NE(t.ged_stream, nullptr);
  EXPECT_EQ(std::ftell(t.ged_stream), long(fs::file_size(kFixtures + "notrailer.ged")));
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

TEST_F(BuilderTest, PathsLongerThanTheHeaderFieldAreUsedWhole) {
  fs::path deep = dir_ / std::string(100, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  std::ofstream((deep / "LONG.GED").string(), std::ios::binary) << "0 @I1@ INDI\n";
  std::ofstream((deep / "LONG.G00").string(), std::ios::binary) << "0 @I2@ INDI\n0 TRLR\n";
  std::string base = (deep / "LONG.GED").string();
  ASSERT_GT(base.size(), 160u);
  GedFile file(base.c_str(), 201);
  EXPECT_EQ(file.table()->ged_path, (deep / "LONG.G00").string());
  EXPECT_EQ(file.lookup("@I1@"), 0u);
  EXPECT_EQ(file.table()->ged_path, base);
  EXPECT_EQ(file.lookup("@I2@"), 0u);
  EXPECT_EQ(file.table()->volume, 0);
  EXPECT_TRUE(reported.empty());
}

TEST_F(BuilderTest, VolumeOpenedAsTheBaseFileIsReadOnce) {
  std::ofstream("PART.G00", std::ios::binary) << "0 @I1@ INDI\n";
  std::ofstream("PART.G01", std::ios::binary) << "0 @I2@ INDI\n0 TRLR\n";
  GedHashTable t;
  gedhash_build_index(&t, "PART.G00", 71, 8000);
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(&t, "I1"), E(0, -1));
  EXPECT_EQ(entry(&t, "I2"), E(0, 1));
  EXPECT_TRUE(reported.empty());
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

// A line cut across two volumes is entered with the volume its level digit stands in.
TEST_F(BuilderTest, LineCutAcrossVolumesKeepsTheVolumeOfItsStart) {
  std::ofstream("CUT.GED", std::ios::binary) << "0 HEAD\r\n0 @I";
  std::ofstream("CUT.G00", std::ios::binary) << "4@ INDI\r\n0 @I5@ INDI\r\n0 TRLR\r\n";
  GedHashTable t;
  gedhash_build_index(&t, "CUT.GED", 71, 8000);
  using E = std::pair<int64_t, int16_t>;
  EXPECT_EQ(entry(&t, "I4"), E(8, -1));
  EXPECT_EQ(entry(&t, "I5"), E(9, 0));
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

// A file that is not there is error 410, which ends the program; no index file is left.
TEST_F(BuilderTest, MissingFileIsFatalError410) {
  GedHashTable t;
  EXPECT_EQ(thrownText([&] { gedhash_build_index(&t, "nowhere.ged", 71, 8000); }),
            "Could Not Open A File.\nopening nowhere.ged: No such file or directory");
  EXPECT_EQ(indexFiles(), 0);
}

// A GEDCOM file that cannot be read ends the program with a message that says why, never a
// short index; a pipe ends it before its opening could wait for a writer.
TEST_F(BuilderTest, UnreadableGedcomFileEndsTheProgram) {
  fs::create_directory("folder.ged");
  ASSERT_EQ(mkfifo("pipe.ged", 0600), 0);
  for (const char* name : {"folder.ged", "pipe.ged"}) {
    GedHashTable t;
    std::string kind = std::string(name) == "pipe.ged" ? "pipe" : "folder";
    EXPECT_EQ(thrownText([&] { gedhash_build_index(&t, name, 201, 20000); }),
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

// An index file that cannot take another bucket (the disk is full) goes on in memory: the
// write error once, and the index holds every xref just as a file would.
TEST_F(BuilderTest, IndexFileThatFillsUpGoesOnInMemory) {
  gedhash_set_xref_budget(0);  // every xref in the table, which goes to disk
  writeMany("many.ged", 3000);
  GedHashTable twin, t;
  gedhash_build_index(&twin, "many.ged", 2, 200);
  {
    // A budget of 200 spills after 7 entries into buckets for the records the file's length
    // promises (its length / 160, 12 a bucket): a file of 305 + 1000 bytes a bucket; it may
    // grow by one overflow bucket, and the next one fails.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved;
    uint32_t buckets = gedhash_prime_below(uint32_t(fs::file_size("many.ged") / 160 / GEDHASH_DISK_LOAD));
    low.rlim_cur = gedhash_initial_length(buckets) + 617;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    reported.clear();
    gedhash_build_index(&t, "many.ged", 2, 200);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(reported, std::vector<int16_t>{408});
  EXPECT_EQ(t.index_handle, GEDHASH_HANDLE_IN_MEMORY);
  EXPECT_EQ(indexFiles(), 1);  // the twin's
  EXPECT_EQ(t.entry_count, 3000u);
  for (int i = 1; i <= 3000; ++i) {
    std::string k = "I" + std::to_string(i);
    ASSERT_EQ(entry(&t, k), entry(&twin, k)) << k;
  }
  gedhash_destroy(&twin);
  gedhash_destroy(&t);
  EXPECT_EQ(reported, std::vector<int16_t>{408});
  std::fclose(twin.ged_stream);
  std::fclose(t.ged_stream);
}

// The finished index is as good as its file: when a lookup cannot read it, the program ends
// rather than take the record for missing.
TEST_F(BuilderTest, IndexFileThatCannotBeReadLaterEndsTheProgram) {
  gedhash_set_xref_budget(0);  // every xref in the table, which goes to disk
  writeMany("many.ged", 3000);
  GedHashTable t;
  gedhash_build_index(&t, "many.ged", 2, 200);
  ASSERT_GT(t.index_handle, 0);
  EXPECT_NE(gedhash_lookup_offset(&t, "I2999"), GEDHASH_NO_OFFSET);
  t.disk_aid->mirrored = false;
  int fd = ::open(t.index_path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, t.index_handle), t.index_handle);
  ::close(fd);
  EXPECT_EQ(thrownText([&] { gedhash_lookup_offset(&t, "I5"); }), "Could not read the index file.");
  EXPECT_EQ(reported, std::vector<int16_t>{402}) << "the failed read is said first";
  stirpex::core::cleanUpForFatalEnd();
  EXPECT_EQ(indexFiles(), 0);  // the fatal end removes the index file
  gedhash_destroy(&t);
}

// Once the index is being destroyed nothing depends on its file: a header that cannot be
// written is reported, and the program goes on.
TEST_F(BuilderTest, HeaderThatCannotBeWrittenAtDestroyEndsNothing) {
  gedhash_set_xref_budget(0);  // every xref in the table, which goes to disk
  writeMany("many.ged", 3000);
  GedHashTable t;
  gedhash_build_index(&t, "many.ged", 2, 200);
  ASSERT_GT(t.index_handle, 0);
  int fd = ::open(t.index_path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, t.index_handle), t.index_handle);
  ::close(fd);
  reported.clear();
  EXPECT_EQ(gedhash_destroy(&t), 1);
  EXPECT_EQ(reported, std::vector<int16_t>{408});
  EXPECT_EQ(indexFiles(), 0);
  if (t.ged_stream) std::fclose(t.ged_stream);
}

// An xref map with room for some ten thousands of keys: the xrefs past it go to disk. Keys entered twice
// (both on disk, or first in the map and again on disk) report 406 once each and keep their
// last place; a key too long for the disk goes to the table; every pair is iterated once,
// and a key on disk is deleted like any other.
// The build enters each xref a little after reading it: its complaints still come in the
// order of the lines, a long xref's after the duplicates before it.
TEST_F(BuilderTest, ComplaintsComeInTheOrderOfTheLines) {
  std::ofstream("order.ged", std::ios::binary)
      << "0 HEAD\r\n0 @I1@ INDI\r\n0 @I1@ INDI\r\n0 @ABCDEFGHIJKL@ INDI\r\n0 @I2@ INDI\r\n"
         "0 @I2@ INDI\r\n0 @ABCDEFGHIJKLM@ INDI\r\n0 @I2@ INDI\r\n0 TRLR\r\n";
  GedHashTable t;
  gedhash_build_index(&t, "order.ged", 201, GED_INDEX_BUDGET);
  EXPECT_EQ(reported, (std::vector<int16_t>{406, 405, 406, 405, 405, 406}));
  EXPECT_EQ(gedhash_lookup_offset(&t, "I2"), 107u);  // the last of three
  EXPECT_EQ(gedhash_lookup_offset(&t, "ABCDEFGHIJKLM"), 83u);
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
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
      {"x 7 @A3@ X\r\n", {{"A3", 2}}, {}},
      {"12 @A4@ X\r\r\n", {{"A4", 0}}, {}},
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
      GedHashTable t;
      gedhash_build_index(&t, "cut.ged", 201, GED_INDEX_BUDGET);
      for (auto& [key, offset] : c.entries) EXPECT_EQ(entry(&t, key), std::make_pair(start + offset, int16_t(-1)));
      EXPECT_EQ(entry(&t, "Z").first, c.stops ? -1 : start + int64_t(c.text.size()));
      EXPECT_EQ(t.entry_count, c.entries.size() + (c.stops ? 0 : 1));
      EXPECT_EQ(reported, c.complaints);
      EXPECT_EQ(std::ftell(t.ged_stream), c.stops ? start + 6 : int64_t(text.size()) - 1);
      std::fclose(t.ged_stream);
      gedhash_destroy(&t);
    }
  }
}

TEST_F(BuilderTest, XrefsPastTheMapGoToDiskWithTheSameAnswers) {
  constexpr int kRecords = 70000;
  gedhash_set_xref_budget(size_t(2) << 20);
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
  record("ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // too long for the disk: the table
  text << "0 TRLR\r\n";
  std::ofstream("many.ged", std::ios::binary) << text.str();
  reported.clear();
  GedHashTable t;
  gedhash_build_index(&t, "many.ged", 201, GED_INDEX_BUDGET);
  EXPECT_EQ(count(406), 2);
  EXPECT_EQ(count(405), 15);
  ASSERT_NE(t.xref_disk, nullptr);
  EXPECT_GT(t.xrefs->size(), 10000u);
  EXPECT_LT(t.xrefs->size(), 69000u);
  EXPECT_EQ(t.xrefs->size() + t.xref_disk->size(), uint64_t(kRecords));
  EXPECT_EQ(gedhash_own_count(&t), 1u);
  EXPECT_EQ(t.entry_count, expected.size());
  for (auto& [key, offset] : expected) ASSERT_EQ(gedhash_lookup_offset(&t, key.c_str()), offset) << key;
  EXPECT_EQ(gedhash_lookup_offset(&t, "I70000"), GEDHASH_NO_OFFSET);
  std::map<std::string, uint32_t> iterated;
  char key[64];
  uint8_t data[GED_INDEX_DATA_SIZE];
  uint16_t key_len = 0, data_len = 0;
  gedhash_rewind(&t);
  while (gedhash_next(&t, key, &key_len, data, &data_len, sizeof key, sizeof data)) {
    std::optional<GedIndexEntry> e = ged_index_entry_decode({reinterpret_cast<char*>(data), data_len});
    ASSERT_TRUE(e);
    EXPECT_TRUE(iterated.emplace(std::string(key, key_len), uint32_t(e->offset)).second) << key;
  }
  EXPECT_EQ(iterated, expected);
  EXPECT_EQ(gedhash_delete(&t, "I69999", 6), 1);
  EXPECT_EQ(gedhash_delete(&t, "I69999", 6), 0);
  EXPECT_EQ(gedhash_lookup_offset(&t, "I69999"), GEDHASH_NO_OFFSET);
  EXPECT_EQ(t.entry_count, expected.size() - 1);
  // Data that is no index entry takes a key off the disk into the table.
  EXPECT_EQ(gedhash_insert(&t, "I69998", 6, "abc", 3), 2);
  EXPECT_EQ(gedhash_find_value(&t, "I69998", 6), std::optional<std::string>("abc"));
  EXPECT_EQ(t.entry_count, expected.size() - 1);
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
  EXPECT_EQ(indexFiles(), 0);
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
// and, again, with an xref map too small for them all (the rest go to the table, which
// moves to disk when onDisk) and with none.
class EveryRecordTest : public BuilderTest {
 protected:
  void expectEveryRecordFound(const std::string& path, bool onDisk) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto expected = expectedOffsets(text);
    ASSERT_FALSE(expected.empty());
    for (size_t budget : {GED_XREF_MEMORY_BUDGET, size_t(2) << 20, size_t(0)}) {
      SCOPED_TRACE(budget);
      gedhash_set_xref_budget(budget);
      reported.clear();
      auto file = std::make_unique<GedFile>(path.c_str(), 201);
      GedHashTable* t = file->table();
      EXPECT_EQ(t->entry_count, expected.size());
      for (auto& [key, offset] : expected) ASSERT_EQ(file->lookup(key.c_str()), offset) << key;
      bool allMapped = budget == GED_XREF_MEMORY_BUDGET || (budget > 0 && expected.size() < 50000);
      EXPECT_EQ(gedhash_own_count(t) == 0, allMapped);
      EXPECT_EQ(t->index_handle != 0, onDisk && !allMapped);
      if (t->index_handle != 0) {
        // The buckets grow with the entries, so that chains stay short.
        EXPECT_LE(gedhash_own_count(t), uint64_t(t->bucket_count) * GEDHASH_GROW_LOAD);
        EXPECT_EQ(indexFiles(), 1);
      }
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
    expectEveryRecordFound(std::string(STIRPEX_TEST_FIXTURES) + "/exports/" + name, false);
  expectEveryRecordFound("big.ged", true);
  ASSERT_TRUE(generateGedcom("--individuals 20000 --trees 5 --eol lf", "gen.ged"));
  expectEveryRecordFound("gen.ged", true);
}

TEST_F(EveryRecordTest, SharedRealFiles) {
  std::string dir = sharedPath("testdata");
  if (dir.empty()) GTEST_SKIP() << kNoShared;
  for (const char* name : {"gramps_data.ged", "gramps_sample.ged", "lifelines_ti.ged"})
    expectEveryRecordFound(dir + "/" + name, false);
}

TEST_F(BuilderTest, GedFileLookupAndFetch) {
  auto* file = new GedFile((kFixtures + "basic.ged").c_str(), 201);
  EXPECT_EQ(file->lookup(""), 0u);
  EXPECT_EQ(file->lookup(nullptr), 0u);
  EXPECT_EQ(file->lookup("@F12@"), 118u);
  EXPECT_EQ(file->lookup("@NONE@"), GEDHASH_NO_OFFSET);
  {
    stirpex::core::Arena arena(35000);
    GedNode* root = file->fetch(arena, "@F12@", 12000);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->text).substr(0, 9), "@F12@ FAM");
    ASSERT_NE(root->first_child, nullptr);
    EXPECT_EQ(std::string(ged_tag(root->first_child)).substr(0, 4), "HUSB");
    EXPECT_EQ(file->fetch(arena, "@NONE@", 12000), nullptr);
    EXPECT_EQ(file->fetch(arena, "", 12000), nullptr);
    GedNode* i1 = gedhash_fetch_record(file->table(), arena, "I1", 12000);
    ASSERT_NE(i1, nullptr);
    ASSERT_NE(i1->first_child, nullptr);
    EXPECT_NE(std::string(i1->first_child->text).find("Second"), std::string::npos);
  }
  int fd = fileno(file->table()->ged_stream);
  delete file;
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the GEDCOM stream was closed";
}

TEST_F(BuilderTest, FetchReadsFromTheRecordsVolume) {
  GedFile file((kFixtures + "FAMILY.GED").c_str(), 201);
  stirpex::core::Arena arena(35000);
  GedNode* i1 = file.fetch(arena, "@I1@", 12000);
  ASSERT_NE(i1, nullptr);
  EXPECT_EQ(std::string(i1->text).substr(0, 9), "@I1@ INDI");
  GedNode* i9 = file.fetch(arena, "@I9@", 12000);
  ASSERT_NE(i9, nullptr);
  EXPECT_EQ(std::string(i9->text).substr(0, 9), "@I9@ INDI");
}

}  // namespace
