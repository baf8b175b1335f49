// The index file byte for byte: header, record layout, the append limit,
// overflow buckets, deleted slots and their reuse, iteration and refusals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/errors.h"
#include "index/bucket_format.h"
#include "index/bucket_io.h"
#include "index/hash_table.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t>& reported = raisedCodes();


using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + long(from), b.begin() + long(from + n));
}

// A record as the file holds it.
Bytes record(const std::string& key, const std::string& data, uint32_t span) {
  Bytes r(8);
  ged_put16(r.data(), uint16_t(key.size()));
  ged_put16(r.data() + 2, uint16_t(data.size()));
  ged_put32(r.data() + 4, span);
  r.insert(r.end(), key.begin(), key.end());
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

Bytes marker(uint16_t code, uint32_t span) {
  Bytes r(8);
  ged_put16(r.data() + 2, code);
  ged_put32(r.data() + 4, span);
  return r;
}

class BucketStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("stirpex_bucket");
    dir_ = scratch_->path();
    reported.clear();
    recordRaisedCodes(true);
    // One bucket: every key lives in the chain of home bucket 0 at offset 305.
    gedhash_create(&t_, 1, 1);
    ASSERT_GT(t_.index_handle, 0);
  }
  void TearDown() override {
    gedhash_destroy(&t_);
    recordRaisedCodes(false);
    scratch_.reset();
  }
  int insert(const std::string& key, const std::string& data) {
    return gedhash_insert(&t_, key.data(), uint16_t(key.size()), data.data(), uint16_t(data.size()));
  }
  std::string find(const std::string& key) {
    char buf[700];
    uint16_t len = 0;
    int16_t st = 0;
    gedhash_find(&t_, key.data(), uint16_t(key.size()), buf, &len, &st, sizeof buf);
    return st == 1 ? std::string(buf, len) : "<missing>";
  }
  int erase(const std::string& key) { return gedhash_delete(&t_, key.data(), uint16_t(key.size())); }
  Bytes home() { return slice(readFile(t_.index_path), 305, 617); }
  // Keys of every pair in iteration order.
  std::string keys() {
    std::string out;
    char key[700], data[700];
    uint16_t kl, dl;
    gedhash_rewind(&t_);
    while (gedhash_next(&t_, key, &kl, data, &dl, sizeof key, sizeof data)) out += std::string(key, kl) + ",";
    return out;
  }
  // Fills the home bucket with ten records of need 50 so that its end marker stands at 580.
  void fillTo580() {
    for (int i = 0; i < 10; ++i) ASSERT_EQ(insert("K" + std::to_string(i), std::string(48, char('a' + i))), 1);
  }
  std::optional<ScratchDir> scratch_;
  fs::path dir_;
  GedHashTable t_;
};

TEST_F(BucketStoreTest, NewFileHoldsSignatureHeaderAndZeroBuckets) {
  Bytes f = readFile(t_.index_path);
  ASSERT_EQ(f.size(), 305u + 1000u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 15), "GED_HASH_TAB 1\n");
  const uint8_t* h = f.data() + 15;
  EXPECT_EQ(ged_get32(h + 0), 1u);
  EXPECT_EQ(ged_get32(h + 4), 0u);  // pointer fields carry nothing
  EXPECT_EQ(ged_get32(h + 24), 1u);
  EXPECT_EQ(ged_get32(h + 28), uint32_t(-3));
  std::string path(reinterpret_cast<const char*>(h + 32));
  EXPECT_EQ(path, t_.index_path.substr(0, 119));
  EXPECT_EQ(h[151], 0);
  EXPECT_EQ(ged_get16(h + 152), 1u);
  EXPECT_EQ(ged_get16(h + 154), uint16_t(t_.index_handle));
  EXPECT_EQ(h[156], 0);  // no GEDCOM file
  EXPECT_EQ(ged_get32(h + 276), 0u);
  EXPECT_EQ(ged_get16(h + 284), 0xFFFFu);
  EXPECT_EQ(ged_get32(h + 286), 0u);
  for (size_t i = 305; i < f.size(); ++i) ASSERT_EQ(f[i], 0) << i;
}

TEST_F(BucketStoreTest, CloseWritesTheHeaderWithTheEntryCount) {
  insert("I1", "abcdef");
  insert("I2", "abcdef");
  t_.ged_path = std::string(150, 'p');
  std::string path = t_.index_path;
  ASSERT_EQ(gedhash_close(&t_), 1);
  Bytes f = readFile(path);
  EXPECT_EQ(ged_get32(f.data() + 15 + 286), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 15 + 156)), std::string(119, 'p'));
  ::unlink(path.c_str());
  ged_temp_untrack(path);
  t_ = GedHashTable{};
}

TEST_F(BucketStoreTest, FirstRecordHasSpanTenAndEndMarkerAt18) {
  ASSERT_EQ(insert("ABCD", "012345"), 1);
  Bytes b = home();
  EXPECT_EQ(slice(b, 0, 18), record("ABCD", "012345", 10));
  EXPECT_EQ(slice(b, 18, 4), Bytes(4, 0));
  EXPECT_EQ(fs::file_size(t_.index_path), 1305u);
  EXPECT_EQ(find("ABCD"), "012345");
}

TEST_F(BucketStoreTest, AppendWhileOffsetPlusNeedPlus23StaysBelow617) {
  fillTo580();
  ASSERT_EQ(insert("Z1", std::string(11, 'z')), 1);  // need 13: 580 + 13 + 23 = 616
  Bytes b = home();
  EXPECT_EQ(slice(b, 580, 21), record("Z1", std::string(11, 'z'), 13));
  EXPECT_EQ(slice(b, 601, 4), Bytes(4, 0));
  EXPECT_EQ(fs::file_size(t_.index_path), 1305u);
}

TEST_F(BucketStoreTest, OverflowBucketLinksFromTheOldEndMarker) {
  fillTo580();
  Bytes before = home();
  ASSERT_EQ(insert("Z2", std::string(12, 'y')), 1);  // need 14 does not fit
  Bytes f = readFile(t_.index_path);
  ASSERT_EQ(f.size(), 1305u + 617u);
  Bytes b = slice(f, 305, 617);
  EXPECT_EQ(slice(b, 0, 580), slice(before, 0, 580));
  EXPECT_EQ(slice(b, 580, 8), marker(GEDHASH_MARK_LINK, 1305));
  Bytes o = slice(f, 1305, 617);
  EXPECT_EQ(slice(o, 0, 22), record("Z2", std::string(12, 'y'), 14));
  EXPECT_EQ(slice(o, 22, 4), Bytes(4, 0));
  // Behind its end marker the new bucket still holds the previous bucket's bytes.
  EXPECT_EQ(slice(o, 26, 617 - 26), slice(b, 26, 617 - 26));
  // The chain goes on in the overflow bucket.
  ASSERT_EQ(insert("Z3", "1234"), 1);
  o = slice(readFile(t_.index_path), 1305, 617);
  EXPECT_EQ(slice(o, 22, 14), record("Z3", "1234", 6));
  EXPECT_EQ(slice(o, 36, 4), Bytes(4, 0));
  EXPECT_EQ(find("Z2"), std::string(12, 'y'));
  EXPECT_EQ(find("K3"), std::string(48, 'd'));
  EXPECT_EQ(find("Z3"), "1234");
  EXPECT_EQ(keys(), "K0,K1,K2,K3,K4,K5,K6,K7,K8,K9,Z2,Z3,");
}

TEST_F(BucketStoreTest, DeleteKeepsTheSpanAndIsSkipped) {
  insert("A1", "aaaa");
  insert("B2", "bbbbbb");
  ASSERT_EQ(erase("A1"), 1);
  EXPECT_EQ(erase("A1"), 0);
  EXPECT_EQ(erase("C3"), 0);
  Bytes b = home();
  EXPECT_EQ(slice(b, 0, 8), marker(GEDHASH_MARK_DELETED, 6));
  EXPECT_EQ(slice(b, 8, 6), Bytes({'A', '1', 'a', 'a', 'a', 'a'}));
  EXPECT_EQ(find("A1"), "<missing>");
  EXPECT_EQ(find("B2"), "bbbbbb");
  EXPECT_EQ(keys(), "B2,");
  EXPECT_EQ(t_.entry_count, 1u);
}

TEST_F(BucketStoreTest, BestFitTakesTheSlotWithLeastRoomToSpare) {
  insert("A", std::string(19, 'a'));  // span 20 at 0
  insert("B", std::string(11, 'b'));  // span 12 at 28
  insert("C", "c");
  erase("A");
  erase("B");
  Bytes end_before = slice(home(), 58, 8);
  ASSERT_EQ(insert("D", std::string(9, 'd')), 1);  // need 10
  Bytes b = home();
  EXPECT_EQ(slice(b, 0, 8), marker(GEDHASH_MARK_DELETED, 20));
  EXPECT_EQ(slice(b, 28, 18), record("D", std::string(9, 'd'), 12));
  EXPECT_EQ(slice(b, 58, 8), end_before);
  // The next one fits only the slot of span 20.
  ASSERT_EQ(insert("E", std::string(15, 'e')), 1);
  EXPECT_EQ(slice(home(), 0, 24), record("E", std::string(15, 'e'), 20));
  EXPECT_EQ(keys(), "E,D,C,");
}

TEST_F(BucketStoreTest, EqualFitsGoToTheFirstSlotMet) {
  insert("A", "aaaaa");
  insert("B", "bbbbb");
  insert("C", "c");
  erase("A");
  erase("B");
  insert("D", "dd");
  EXPECT_EQ(slice(home(), 0, 11), record("D", "dd", 6));
}

TEST_F(BucketStoreTest, ReplacementInPlaceOrIntoAnotherSlot) {
  insert("X", "123456789");  // need 10 at 0
  insert("Y", std::string(29, 'y'));  // need 30 at 18
  insert("W", "w");
  ASSERT_EQ(insert("X", "987654321"), 2);  // same length: in place
  EXPECT_EQ(slice(home(), 0, 18), record("X", "987654321", 10));
  ASSERT_EQ(insert("X", "12"), 2);  // shorter: in place, span kept
  EXPECT_EQ(slice(home(), 0, 11), record("X", "12", 10));
  EXPECT_EQ(find("X"), "12");
  erase("Y");
  // Longer than its slot: marked deleted, then the first fitting slot after it.
  ASSERT_EQ(insert("X", std::string(19, 'x')), 2);
  Bytes b = home();
  EXPECT_EQ(slice(b, 0, 8), marker(GEDHASH_MARK_DELETED, 10));
  EXPECT_EQ(slice(b, 18, 28), record("X", std::string(19, 'x'), 30));
  EXPECT_EQ(t_.entry_count, 2u);
  // Longer than every slot: to the end of the chain.
  ASSERT_EQ(insert("X", std::string(40, 'q')), 2);
  b = home();
  EXPECT_EQ(slice(b, 18, 8), marker(GEDHASH_MARK_DELETED, 30));
  EXPECT_EQ(slice(b, 66, 49), record("X", std::string(40, 'q'), 41));
  EXPECT_EQ(find("X"), std::string(40, 'q'));
  EXPECT_EQ(keys(), "W,X,");
}

TEST_F(BucketStoreTest, ReplacementPrefersTheBestSlotBeforeTheKey) {
  insert("P", std::string(39, 'p'));  // span 40 at 0
  insert("Q", std::string(24, 'q'));  // span 25 at 48
  insert("X", std::string(9, 'x'));   // span 10 at 81
  erase("P");
  erase("Q");
  ASSERT_EQ(insert("X", std::string(21, 'X')), 2);  // need 22: Q's slot spares 3, P's 18
  Bytes b = home();
  EXPECT_EQ(slice(b, 0, 8), marker(GEDHASH_MARK_DELETED, 40));
  EXPECT_EQ(slice(b, 48, 30), record("X", std::string(21, 'X'), 25));
  EXPECT_EQ(slice(b, 81, 8), marker(GEDHASH_MARK_DELETED, 10));
}

TEST_F(BucketStoreTest, CandidateInAnEarlierBucketOfTheChain) {
  insert("S", std::string(9, 's'));  // span 10 at 0 of the home bucket
  fillTo580();                        // the home bucket's end now stands at 18 + 580
  insert("T", "t");                   // goes to an overflow bucket
  erase("S");
  ASSERT_EQ(insert("U", "uuuuu"), 1);
  Bytes f = readFile(t_.index_path);
  EXPECT_EQ(slice(f, 305, 14), record("U", "uuuuu", 10));
  EXPECT_EQ(find("U"), "uuuuu");
  EXPECT_EQ(find("T"), "t");
  EXPECT_EQ(keys(), "U,K0,K1,K2,K3,K4,K5,K6,K7,K8,K9,T,");
}

TEST_F(BucketStoreTest, RecordsTooLargeForABucketAreRefused) {
  Bytes before = readFile(t_.index_path);
  EXPECT_EQ(insert("0123456789", std::string(600, 'x')), 0);  // need 610
  EXPECT_EQ(insert("k", std::string(601, 'x')), 0);           // need 602: no room for a link behind it
  EXPECT_EQ(readFile(t_.index_path), before);
  EXPECT_EQ(t_.entry_count, 0u);
  EXPECT_TRUE(reported.empty());
  // need 601 fits only at the start of an overflow bucket.
  ASSERT_EQ(insert("k", std::string(600, 'x')), 1);
  EXPECT_EQ(fs::file_size(t_.index_path), 1305u + 617u);
  EXPECT_EQ(find("k"), std::string(600, 'x'));
  ASSERT_EQ(insert("m", "m"), 1);
  EXPECT_EQ(fs::file_size(t_.index_path), 1305u + 2 * 617u);
  EXPECT_EQ(keys(), "k,m,");
}

TEST(BucketIteration, KeysOfOneHomeBucketComeInStoredOrder) {
  char tmpl[] = "/tmp/stirpex_iterXXXXXX";
  fs::path dir = ::mkdtemp(tmpl), old = fs::current_path();
  fs::current_path(dir);
  GedHashTable t;
  gedhash_create(&t, 7, 1);
  for (const char* k : {"g", "n", "u"}) {
    ASSERT_EQ(gedhash_hash(k, 1, 7, 0), 5u);
    gedhash_insert(&t, k, 1, "v", 1);
  }
  Bytes f = readFile(t.index_path);
  EXPECT_EQ(slice(f, 305 + 617 * 5, 10), record("g", "v", 2));
  gedhash_rewind(&t);
  char key[4], data[4];
  uint16_t kl = 9, dl = 9;
  std::string order;
  while (gedhash_next(&t, key, &kl, data, &dl, sizeof key, sizeof data)) order += std::string(key, kl);
  EXPECT_EQ(order, "gnu");
  key[0] = data[0] = 'x';
  EXPECT_EQ(gedhash_next(&t, key, &kl, data, &dl, sizeof key, sizeof data), 0);
  EXPECT_EQ(kl, 0);
  EXPECT_EQ(dl, 0);
  EXPECT_EQ(key[0], 0);
  EXPECT_EQ(data[0], 0);
  gedhash_rewind(&t);
  EXPECT_EQ(gedhash_next(&t, key, &kl, data, &dl, sizeof key, sizeof data), 1);
  gedhash_destroy(&t);
  GedHashTable empty;
  gedhash_create(&empty, 7, 1);
  gedhash_rewind(&empty);
  EXPECT_EQ(gedhash_next(&empty, key, &kl, data, &dl, sizeof key, sizeof data), 0);
  EXPECT_EQ(gedhash_next(&empty, key, &kl, data, &dl, sizeof key, sizeof data), 0);
  gedhash_destroy(&empty);
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST_F(BucketStoreTest, MarkerCodeAbove2Reports403AndEndsTheChain) {
  insert("Q", "qq");
  insert("R", "rr");
  Bytes bad = marker(7, 3);
  ASSERT_EQ(gedhash_io_write(&t_, 305, bad.data(), 8), 8);
  EXPECT_EQ(keys(), "");
  EXPECT_EQ(reported, std::vector<int16_t>{403});
}

// The index file's handle is put on a descriptor of the same file opened with flags only,
// so that either its writes or its reads fail (EBADF) while the other direction works.
void reopenHandle(GedHashTable* t, int flags) {
  int fd = ::open(t->index_path.c_str(), flags);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, t->index_handle), t->index_handle);
  ::close(fd);
}

// A read of the index file that fails is reported once; the table is then given up: every
// operation fails at once, nothing more is reported, and the file is not touched again.
TEST_F(BucketStoreTest, AFailedReadGivesTheTableUp) {
  ASSERT_EQ(insert("A", "a"), 1);
  t_.disk_aid->mirrored = false;  // reads go to the file
  reopenHandle(&t_, O_WRONLY);
  reported.clear();
  EXPECT_EQ(insert("B", "b"), 0);
  EXPECT_EQ(reported, std::vector<int16_t>{402});
  EXPECT_TRUE(gedhash_failed(&t_));
  EXPECT_EQ(t_.file_error, 402);
  EXPECT_EQ(t_.entry_count, 1u);
  Bytes before = readFile(t_.index_path);
  EXPECT_EQ(insert("C", "c"), 0);
  EXPECT_EQ(insert("A", "longer data"), 0);
  EXPECT_EQ(erase("A"), 0);
  EXPECT_EQ(find("A"), "<missing>");
  EXPECT_EQ(keys(), "");
  EXPECT_EQ(reported, std::vector<int16_t>{402});
  EXPECT_EQ(readFile(t_.index_path), before);
  // Destroy writes no header to a given-up file, and still removes it.
  std::string path = t_.index_path;
  reported.clear();
  EXPECT_EQ(gedhash_destroy(&t_), 1);
  EXPECT_TRUE(reported.empty());
  EXPECT_FALSE(fs::exists(path));
  gedhash_create(&t_, 1, 1);
}

// A write that fails, or is cut short (a bucket in part would damage its chain), moves the
// table's bytes into memory and removes its file: 408 once, and every result and byte as
// the file would have them, whether the file was mirrored or must be read back.
TEST_F(BucketStoreTest, AFailedWriteMovesTheTableIntoMemory) {
  struct Case {
    const char* what;
    bool mirrored;
    bool short_write;
  } cases[] = {{"refused, mirrored", true, false},
               {"refused, read back", false, false},
               {"cut short", true, true}};
  auto fill = [](GedHashTable* t) {
    for (std::string k : {"B", "C", "D"}) ASSERT_EQ(gedhash_insert(t, k.data(), 1, "data", 4), 1);
    ASSERT_EQ(gedhash_insert(t, "B", 1, std::string(30, 'b').data(), 30), 2);
    ASSERT_EQ(gedhash_delete(t, "C", 1), 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gedhash_destroy(&t_);
    GedHashTable twin;
    gedhash_create(&twin, 1, 1);
    gedhash_create(&t_, 1, 1);
    ASSERT_EQ(insert("A", "a"), 1);
    ASSERT_EQ(gedhash_insert(&twin, "A", 1, "a", 1), 1);
    fill(&twin);
    t_.disk_aid->mirrored = c.mirrored;
    std::string path = t_.index_path;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (c.short_write) {
      rlimit low = saved;
      low.rlim_cur = 305 + 5;  // files may grow to 5 bytes into the home bucket
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    } else {
      reopenHandle(&t_, O_RDONLY);
    }
    reported.clear();
    fill(&t_);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(reported, std::vector<int16_t>{408});
    EXPECT_EQ(t_.index_handle, GEDHASH_HANDLE_IN_MEMORY);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(keys(), "A,D,B,");  // B outgrew its slot
    EXPECT_EQ(find("B"), std::string(30, 'b'));
    Bytes file = readFile(twin.index_path);
    ASSERT_GE(t_.disk_aid->mirror.size(), file.size());
    EXPECT_EQ(slice(t_.disk_aid->mirror, 305, file.size() - 305), slice(file, 305, file.size() - 305));
    EXPECT_EQ(gedhash_destroy(&twin), 1);
  }
}

}  // namespace
