// Fixed limits of the cross-reference index, each tried at, one under and one
// over its size: xrefs of 11 characters in the builder, records that only just
// fit or miss a 617-byte bucket, the caller's buffers of find and next, the
// 1000-byte pairs of copy, and long index paths. Run under AddressSanitizer in
// CI, so a write past any buffer fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "index/ged_file.h"
#include "index/hash_table.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t>& raised = raisedCodes();

const auto count = countRaised;

// A scratch folder as the current directory (index files are made there).
class IndexBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    raised.clear();
    recordRaisedCodes(true);
    scratch_.emplace("bounds_index_");
    dir_ = scratch_->path().string();
  }
  void TearDown() override {
    scratch_.reset();
    recordRaisedCodes(false);
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Index files left in the scratch folder.
  int indexFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      n += e.path().filename().string().rfind("GDH", 0) == 0;
    return n;
  }
  // A table that lives in its index file from the start.
  static void diskTable(GedHashTable* t) {
    gedhash_create(t, 20, 50);  // 19 buckets cost 76 bytes: no room in memory
    ASSERT_NE(t->index_handle, 0);
  }
  std::optional<ScratchDir> scratch_;
  std::string dir_;
};

// The builder complains from the 12th xref character on, and still finds the record.
TEST_F(IndexBounds, BuilderXrefLengthAroundEleven) {
  struct Row {
    size_t length;
    int errors405;
  };
  // 29 and 30: the longest jump texts, typed without "@" (the window appends one).
  for (Row row : {Row{10, 0}, Row{11, 0}, Row{12, 1}, Row{13, 2}, Row{29, 18}, Row{30, 19},
                  Row{100, 89}, Row{512, 501}}) {
    SCOPED_TRACE(row.length);
    raised.clear();
    std::string xref(row.length - 1, 'I');
    xref += '7';
    std::string head = "0 HEAD\r\n";
    write("long.ged", head + "0 @" + xref + "@ INDI\r\n1 NAME A /B/\r\n0 TRLR\r\n");
    GedFile file("long.ged", 201);
    EXPECT_EQ(count(405), row.errors405);
    EXPECT_EQ(file.lookup(("@" + xref + "@").c_str()), head.size());
    EXPECT_EQ(file.lookup(xref.c_str()), head.size());
    EXPECT_EQ(file.lookup((xref + "@").c_str()), head.size());
    EXPECT_EQ(file.lookup(xref.substr(0, row.length - 1).c_str()), GEDHASH_NO_OFFSET);
  }
}

// An xref with no closing "@" runs on through line ends; the build neither overruns nor
// loses the records before it.
TEST_F(IndexBounds, BuilderUnclosedXref) {
  std::string tail(70000, 'x');
  write("open.ged", "0 @I1@ INDI\n0 @" + tail + "\n0 TRLR\n");
  GedFile file("open.ged", 201);
  EXPECT_EQ(file.lookup("I1"), 0u);
  EXPECT_GT(count(405), 0);
}

// Lookup texts of every length up to and beyond the 16-bit key length.
TEST_F(IndexBounds, LookupTextLengths) {
  write("small.ged", "0 @I1@ INDI\n0 TRLR\n");
  GedFile file("small.ged", 201);
  for (size_t n : {0u, 1u, 2u, 300u, 65535u, 65536u, 70000u}) {
    SCOPED_TRACE(n);
    std::string text(n, 'I');
    EXPECT_EQ(file.lookup(("@" + text + "@").c_str()), GEDHASH_NO_OFFSET);
  }
  EXPECT_EQ(file.lookup("@"), GEDHASH_NO_OFFSET);
  EXPECT_EQ(file.lookup("@@"), GEDHASH_NO_OFFSET);
  EXPECT_EQ(file.lookup(""), 0u);
}

// Records of key + data up to 593 bytes fit a bucket with its end marker; from 610 the
// record and its header exceed a bucket and are refused. In between, a record is stored
// while it, its header and the link marker that may follow it fit one bucket (up to 601
// bytes, in an overflow bucket of its own), and refused from 602. A refused record
// writes nothing; a stored one never more than one new bucket.
TEST_F(IndexBounds, DiskRecordSizeAroundTheBucket) {
  struct Row {
    size_t need;
    bool stored;
  };
  for (Row row : {Row{592, true}, Row{593, true}, Row{594, true}, Row{600, true}, Row{601, true},
                  Row{602, false}, Row{608, false}, Row{609, false}, Row{610, false}, Row{611, false},
                  Row{2000, false}}) {
    SCOPED_TRACE(row.need);
    GedHashTable t;
    diskTable(&t);
    std::string key = "K" + std::to_string(row.need);
    std::string data(row.need - key.size(), 'd');
    ASSERT_EQ(gedhash_insert(&t, "A1", 2, "a", 1), 1);
    uintmax_t before = fs::file_size(t.index_path);
    int result = gedhash_insert(&t, key.data(), uint16_t(key.size()), data.data(), uint16_t(data.size()));
    EXPECT_EQ(result, row.stored ? 1 : 0);
    EXPECT_EQ(t.entry_count, row.stored ? 2u : 1u);
    // Past 593 even an empty bucket has no room for the record with its end marker.
    EXPECT_EQ(fs::file_size(t.index_path) - before, row.stored && row.need > 593 ? 617u : 0u);
    ASSERT_EQ(gedhash_insert(&t, "B2", 2, "b", 1), 1);

    std::vector<char> out(2048);
    uint16_t len = 0;
    int16_t status = 0;
    gedhash_find(&t, key.data(), uint16_t(key.size()), out.data(), &len, &status, out.size());
    EXPECT_EQ(status, row.stored ? 1 : -1);
    EXPECT_EQ(std::string(out.data(), len), row.stored ? data : "");
    for (const char* k : {"A1", "B2"}) {
      gedhash_find(&t, k, 2, out.data(), &len, &status, out.size());
      EXPECT_EQ(status, 1) << k;
    }
    EXPECT_EQ(gedhash_destroy(&t), 1);
  }
  EXPECT_EQ(indexFiles(), 0);
  EXPECT_TRUE(raised.empty());
}

// find and next copy no more than the caller's buffers hold, in memory and on disk.
TEST_F(IndexBounds, CallerBuffersSmallerThanThePair) {
  for (bool disk : {false, true}) {
    SCOPED_TRACE(disk ? "disk" : "memory");
    GedHashTable t;
    if (disk) {
      diskTable(&t);
    } else {
      gedhash_create(&t, 71, 8000);
    }
    const std::string key(40, 'k'), data(100, 'd');
    ASSERT_EQ(gedhash_insert(&t, key.data(), 40, data.data(), 100), 1);
    for (size_t size : {99u, 100u, 101u, 1u}) {
      SCOPED_TRACE(size);
      std::vector<char> out(size);  // exactly size bytes, so ASan sees any overrun
      uint16_t len = 0;
      int16_t status = 0;
      gedhash_find(&t, key.data(), 40, out.data(), &len, &status, out.size());
      EXPECT_EQ(status, 1);
      EXPECT_LE(len, size);
      EXPECT_EQ(std::string(out.data(), len), data.substr(0, len));

      std::vector<char> k(size < 40 ? size : 39), d(size);
      uint16_t klen = 0, dlen = 0;
      gedhash_rewind(&t);
      EXPECT_EQ(gedhash_next(&t, k.data(), &klen, d.data(), &dlen, k.size(), d.size()), 1);
      EXPECT_LE(klen, k.size());
      EXPECT_LE(dlen, d.size());
    }
    gedhash_destroy(&t);
  }
}

// copy carries keys and data of 1000 bytes each, and larger ones too, whole: every pair
// arrives with all its bytes, none cut at 1000, beside the small pairs of the table.
TEST_F(IndexBounds, CopyPairsAroundOneThousand) {
  for (size_t n : {999u, 1000u, 1001u, 4000u}) {
    SCOPED_TRACE(n);
    GedHashTable from, to;
    gedhash_create(&from, 19, 65000);
    gedhash_create(&to, 19, 65000);
    std::string key(n, 'k'), data(n, 'd');
    key.back() = 'K';   // a key cut at 1000 bytes would be another key
    data.back() = 'D';  // and cut data would miss its last byte
    ASSERT_EQ(gedhash_insert(&from, "I1", 2, "one", 3), 1);
    ASSERT_EQ(gedhash_insert(&from, key.data(), uint16_t(n), data.data(), uint16_t(n)), 1);
    ASSERT_EQ(gedhash_insert(&from, "I2", 2, "two", 3), 1);
    EXPECT_EQ(gedhash_copy(&to, &from), 1);
    EXPECT_EQ(to.entry_count, 3u);
    std::vector<char> out(n + 1);
    uint16_t len = 0;
    int16_t status = 0;
    gedhash_find(&to, key.data(), uint16_t(n), out.data(), &len, &status, out.size());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(out.data(), len), data);
    gedhash_find(&to, key.data(), 1000, out.data(), &len, &status, out.size());
    EXPECT_EQ(status, n == 1000 ? 1 : -1) << "only the whole key names the pair";
    for (auto [k, d] : {std::pair{"I1", "one"}, std::pair{"I2", "two"}}) {
      gedhash_find(&to, k, 2, out.data(), &len, &status, out.size());
      EXPECT_EQ(status, 1) << k;
      EXPECT_EQ(std::string(out.data(), len), d);
    }
    gedhash_destroy(&from);
    gedhash_destroy(&to);
  }
}

// The index file of a table spilled in a folder whose path is far longer than 120 bytes
// is made, answers, and is removed.
TEST_F(IndexBounds, SpillInADeepFolder) {
  fs::path deep = fs::path(dir_) / std::string(100, 'a') / std::string(100, 'b') / std::string(60, 'c');
  fs::create_directories(deep);
  fs::current_path(deep);
  GedHashTable t;
  gedhash_create(&t, 199, 20000);
  for (int i = 0; i < 1200; ++i) {
    std::string key = "I" + std::to_string(i);
    ASSERT_EQ(gedhash_insert(&t, key.data(), uint16_t(key.size()), "123456", 6), 1);
  }
  ASSERT_NE(t.index_handle, 0) << "the table never spilled";
  EXPECT_TRUE(fs::exists(t.index_path)) << t.index_path;
  char out[8];
  uint16_t len = 0;
  int16_t status = 0;
  gedhash_find(&t, "I1199", 5, out, &len, &status, sizeof out);
  EXPECT_EQ(status, 1);
  std::string path = t.index_path;
  EXPECT_EQ(gedhash_destroy(&t), 1);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(count(409) + count(408) + count(401), 0);
  fs::current_path(dir_);
}

// Keys with more digits than the 49 a numeric hash reads, stored in an index file.
TEST_F(IndexBounds, NumericKeysOfManyDigits) {
  GedHashTable t;
  diskTable(&t);
  t.key_range = 1000;
  std::vector<std::string> keys;
  for (size_t digits : {48u, 49u, 50u, 51u, 500u})
    for (char first : {'1', '9'}) keys.push_back("I" + std::string(1, first) + std::string(digits - 1, '7'));
  for (const auto& k : keys) {
    uint32_t b = gedhash_hash(k.data(), uint16_t(k.size()), t.bucket_count, t.key_range);
    EXPECT_LT(b, t.bucket_count) << k.size();
    ASSERT_EQ(gedhash_insert(&t, k.data(), uint16_t(k.size()), "12345", 5), 1) << k.size();
  }
  for (const auto& k : keys) {
    char out[8];
    uint16_t len = 0;
    int16_t status = 0;
    gedhash_find(&t, k.data(), uint16_t(k.size()), out, &len, &status, sizeof out);
    EXPECT_EQ(status, 1) << k.size();
  }
  EXPECT_EQ(gedhash_destroy(&t), 1);
}

// A GEDCOM file continued in a volume, both in a folder whose path is far longer than
// the 120 bytes of the original path field: the build follows it into the volume.
TEST_F(IndexBounds, VolumesInADeepFolder) {
  fs::path deep = fs::path(dir_) / std::string(200, 'v') / std::string(200, 'w');
  fs::create_directories(deep);
  write((deep / "FAMILY.GED").string(), "0 HEAD\r\n0 @I1@ INDI\r\n");
  write((deep / "FAMILY.G00").string(), "0 @I9@ INDI\r\n0 TRLR\r\n");
  std::string base = (deep / "FAMILY.GED").string();
  ASSERT_GT(base.size(), 400u);
  GedFile file(base.c_str(), 201);
  EXPECT_EQ(file.lookup("I1"), 8u);
  EXPECT_EQ(file.table()->volume, -1);
  EXPECT_EQ(file.lookup("I9"), 0u);
  EXPECT_EQ(file.table()->volume, 0);
  EXPECT_EQ(count(410) + count(412), 0);
}

}  // namespace
