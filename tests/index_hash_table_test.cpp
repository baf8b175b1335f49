// GedHashTable: bucket counts, both hashes, the budget and the spill, memory
// operations, lookup by xref, volumes and the life of the index file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
#include "index/file_ops.h"
#include "index/hash_table.h"
#include "index/index_entry.h"
#include "index/volumes.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t>& reported = raisedCodes();


// Each test runs in a fresh directory, where index files are made.
class HashTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("stirpex_hash");
    dir_ = scratch_->path();
    reported.clear();
    recordRaisedCodes(true);
  }
  void TearDown() override {
    recordRaisedCodes(false);
    scratch_.reset();
  }
  // Index files now in the test directory.
  int indexFiles() const {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("GDH", 0) == 0) ++n;
    return n;
  }
  static std::vector<uint8_t> offsetData(uint64_t offset, int16_t volume) {
    std::vector<uint8_t> d(GED_INDEX_DATA_SIZE);
    ged_index_entry_encode(GedIndexEntry{offset, volume}, d.data());
    return d;
  }
  static int insertStr(GedHashTable* t, const std::string& key, const std::string& data) {
    return gedhash_insert(t, key.data(), uint16_t(key.size()), data.data(), uint16_t(data.size()));
  }
  static std::string findStr(GedHashTable* t, const std::string& key, int16_t* status) {
    char buf[256];
    uint16_t len = 0;
    gedhash_find(t, key.data(), uint16_t(key.size()), buf, &len, status, sizeof buf);
    return *status == 1 ? std::string(buf, len) : std::string();
  }
  std::optional<ScratchDir> scratch_;
  fs::path dir_;
};

TEST(HashFunctions, PrimeBelowRequests) {
  const uint32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {20, 19}, {71, 71},
                               {100, 97}, {201, 199}, {400, 397}, {1000, 997}};
  for (auto& c : cases) EXPECT_EQ(gedhash_prime_below(c[0]), c[1]) << c[0];
}

// Shift-xor buckets worked out by hand: h = (h << 1, kept to 16 bits) XOR the byte
// sign-extended to 16 bits, bucket = h mod N.
TEST(HashFunctions, ShiftXorHash) {
  struct Case {
    std::string key;
    uint32_t buckets, bucket;
  } cases[] = {
      {"abc", 71, 7},                          // h = 291
      {std::string("abc\0", 4), 71, 14},       // with the NUL: h = 582
      {"\xFF", 1000, 535},                     // 0xFFFF
      {"\x80", 1000, 408},                     // 0xFF80
      {"a\x80", 1000, 346},                    // 0x00C2 ^ 0xFF80 = 0xFF42
      {"\xFF\xFF", 7, 1},                      // 0xFFFE ^ 0xFFFF: the shift drops the top bit
      {std::string(17, 'a'), 65521, 65503},    // seventeen shifts wrap round 16 bits
      {std::string(16, '\x7F'), 1000, 493},    // h = 0xFFD5
      {"M\xC3\xBCller", 199, 167},              // "Müller" in UTF-8: h = 4744
      {"I12", 199, 173},                       // h = 372
      {"@I1@", 199, 177},                      // h = 774
  };
  for (const Case& c : cases)
    EXPECT_EQ(gedhash_hash(c.key.data(), uint16_t(c.key.size()), c.buckets, 0), c.bucket)
        << testing::PrintToString(c.key);
}

TEST(HashFunctions, NumericHashOfDigits) {
  struct Case {
    const char* key;
    uint32_t bucket;
  } cases[] = {{"I123", 24}, {"F123", 24}, {"S1A2B3", 24}, {"I995", 198}, {"I1000", 1},
               {"I40000", 40}, {"SUBM", 0}, {"I0", 0}, {"I4", 0}, {"I5", 1}};
  for (auto& c : cases)
    EXPECT_EQ(gedhash_hash(c.key, uint16_t(std::strlen(c.key)), 199, 1000), c.bucket) << c.key;
  // A key range below the bucket count means a step of 1.
  EXPECT_EQ(gedhash_hash("I150", 4, 199, 100), 150u);
  // The whole number counts, not its low 16 bits: 65537 / 5 = 13107, modulo 199.
  EXPECT_EQ(gedhash_hash("I65537", 6, 199, 1000), 172u);
  std::string long_digits = "I" + std::string(60, '1');
  EXPECT_LT(gedhash_hash(long_digits.data(), uint16_t(long_digits.size()), 199, 1000), 199u);
}

// The xrefs of a file of a million records spread over the buckets of a table sized for
// them: no bucket holds more than a few times its share (16-bit folding put them in 17).
TEST(HashFunctions, NumericHashSpreadsAMillionXrefs) {
  const uint32_t records = 1000000, buckets = gedhash_prime_below(records / GEDHASH_DISK_LOAD);
  std::vector<uint32_t> load(buckets);
  for (uint32_t n = 1; n <= records; ++n)
    for (const char* letter : {"I", "F"}) {
      std::string key = letter + std::to_string(n);
      ++load[gedhash_hash(key.data(), uint16_t(key.size()), buckets, records)];
    }
  uint32_t most = *std::max_element(load.begin(), load.end());
  EXPECT_LE(most, 4 * 2 * records / buckets);
  EXPECT_EQ(std::count(load.begin(), load.end(), 0u), 0);
}

TEST_F(HashTableTest, CreateChargesBucketsTwice) {
  GedHashTable t;
  gedhash_create(&t, 201, 70000);
  EXPECT_EQ(t.bucket_count, 199u);
  EXPECT_EQ(t.budget, 65000);
  EXPECT_EQ(t.remaining, 63408);
  EXPECT_EQ(t.index_handle, 0);
  EXPECT_EQ(t.temporary, 1);
  EXPECT_EQ(t.entry_count, 0u);
  EXPECT_EQ(t.key_range, 0u);
  gedhash_destroy(&t);

  // A budget the bucket array cannot be charged against goes to disk at once.
  gedhash_create(&t, 71, 200);
  EXPECT_NE(t.index_handle, 0);
  EXPECT_EQ(t.remaining, 200 - 4 * 71);
  EXPECT_EQ(indexFiles(), 1);
  EXPECT_EQ(insertStr(&t, "I1", "abc"), 1);
  int16_t st;
  EXPECT_EQ(findStr(&t, "I1", &st), "abc");
  EXPECT_EQ(gedhash_destroy(&t), 1);
  EXPECT_EQ(indexFiles(), 0);
  EXPECT_TRUE(reported.empty());
}

// Insert, replace, find and delete agree in memory and on disk.
TEST_F(HashTableTest, OperationResultsInBothModes) {
  for (int32_t budget : {65000, 1}) {
    SCOPED_TRACE(budget);
    GedHashTable t;
    gedhash_create(&t, 71, budget);
    EXPECT_EQ(insertStr(&t, "I12", "first"), 1);
    EXPECT_EQ(insertStr(&t, "F12", "fam"), 1);
    EXPECT_EQ(t.entry_count, 2u);
    EXPECT_EQ(insertStr(&t, "I12", "second-longer"), 2);
    EXPECT_EQ(insertStr(&t, "I12", "x"), 2);
    EXPECT_EQ(t.entry_count, 2u);
    int16_t st = 0;
    EXPECT_EQ(findStr(&t, "I12", &st), "x");
    EXPECT_EQ(findStr(&t, "F12", &st), "fam");
    // I1 is a prefix of I12 but another key.
    findStr(&t, "I1", &st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(gedhash_delete(&t, "I1", 2), 0);
    EXPECT_EQ(findStr(&t, "I12", &st), "x");
    EXPECT_EQ(gedhash_delete(&t, "I12", 3), 1);
    EXPECT_EQ(gedhash_delete(&t, "I12", 3), 0);
    findStr(&t, "I12", &st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(t.entry_count, 1u);
    gedhash_destroy(&t);
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(HashTableTest, LengthZeroTakesTheStringWithItsNul) {
  GedHashTable t;
  gedhash_create(&t, 71, 8000);
  EXPECT_EQ(gedhash_insert(&t, "I7", 0, "\x01\x00\x00\x00", 4), 1);
  int16_t st = 0;
  char buf[8];
  uint16_t len = 0;
  gedhash_find(&t, "I7", 2, buf, &len, &st, sizeof buf);
  EXPECT_EQ(st, -1);  // exact length does not meet the key stored with its NUL
  gedhash_find(&t, "I7", 0, buf, &len, &st, sizeof buf);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(len, 4);
  gedhash_rewind(&t);
  char key[8];
  uint16_t key_len = 0;
  ASSERT_EQ(gedhash_next(&t, key, &key_len, buf, &len, sizeof key, sizeof buf), 1);
  EXPECT_EQ(key_len, 3);
  EXPECT_EQ(std::memcmp(key, "I7", 3), 0);
  gedhash_destroy(&t);
}

TEST_F(HashTableTest, FindAndNextStayInsideTheCallersBuffers) {
  for (int32_t budget : {65000, 1}) {
    GedHashTable t;
    gedhash_create(&t, 7, budget);
    insertStr(&t, "LONGKEY", "0123456789");
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    uint16_t len = 0;
    int16_t st = 0;
    gedhash_find(&t, "LONGKEY", 7, buf, &len, &st, 4);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string(buf, 8), "0123####");
    char key[8];
    std::memset(key, '#', sizeof key);
    std::memset(buf, '#', sizeof buf);
    uint16_t key_len = 0;
    gedhash_rewind(&t);
    ASSERT_EQ(gedhash_next(&t, key, &key_len, buf, &len, 3, 5), 1);
    EXPECT_EQ(std::string(key, 8), "LON#####");
    EXPECT_EQ(std::string(buf, 8), "01234###");
    EXPECT_EQ(key_len, 3);
    EXPECT_EQ(len, 5);
    gedhash_destroy(&t);
  }
}

TEST_F(HashTableTest, FindWithoutTableOrKey) {
  int16_t st = 0;
  uint16_t len = 9;
  char buf[4];
  EXPECT_EQ(gedhash_find(nullptr, "I1", 2, buf, &len, &st, sizeof buf), nullptr);
  EXPECT_EQ(st, -2);
  GedHashTable t;
  gedhash_create(&t, 7, 1000);
  EXPECT_EQ(gedhash_find(&t, "I1", 2, buf, &len, &st, sizeof buf), nullptr);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(gedhash_destroy(nullptr), 0);
  EXPECT_EQ(gedhash_copy(nullptr, &t), 0);
  EXPECT_EQ(gedhash_copy(&t, nullptr), 0);
  gedhash_destroy(&t);
}

TEST_F(HashTableTest, MemoryIterationRunsBucketsInOrderNewestFirst) {
  GedHashTable t;
  gedhash_create(&t, 7, 8000);
  // Shift-xor of one byte c is c itself: 'a' (97) and 'h' (104) share bucket 6, 'b' is bucket 0.
  insertStr(&t, "a", "1");
  insertStr(&t, "h", "2");
  insertStr(&t, "b", "3");
  gedhash_rewind(&t);
  char key[4], data[4];
  uint16_t kl, dl;
  std::string order;
  while (gedhash_next(&t, key, &kl, data, &dl, sizeof key, sizeof data)) order += std::string(key, kl);
  EXPECT_EQ(order, "bha");
  EXPECT_EQ(gedhash_next(&t, key, &kl, data, &dl, sizeof key, sizeof data), 0);
  gedhash_destroy(&t);
}

// 20,000 bytes and 199 buckets hold about 600 four-character xrefs; the spill gives 397 buckets.
TEST_F(HashTableTest, SpillMovesEveryEntryToA397BucketFile) {
  GedHashTable t;
  gedhash_create(&t, 201, 20000);
  auto key = [](int i) {
    char k[8];
    std::snprintf(k, sizeof k, "I%03d", i);
    return std::string(k);
  };
  int i = 0;
  // Each entry charges 16 + 4 + 10 = 30 bytes of the 18,408 left.
  for (; i < 613; ++i) {
    auto d = offsetData(uint32_t(i * 10), -1);
    ASSERT_EQ(gedhash_insert(&t, key(i).data(), 4, d.data(), uint16_t(d.size())), 1);
  }
  EXPECT_EQ(t.index_handle, 0);
  EXPECT_EQ(t.remaining, 18408 - 613 * 30);
  EXPECT_EQ(indexFiles(), 0);
  auto d = offsetData(6130, -1);
  ASSERT_EQ(gedhash_insert(&t, "X613", 4, d.data(), uint16_t(d.size())), 1);
  ASSERT_NE(t.index_handle, 0);
  EXPECT_EQ(t.bucket_count, 397u);
  EXPECT_EQ(t.key_range, 199u);
  EXPECT_EQ(t.entry_count, 614u);
  EXPECT_EQ(t.arena, nullptr);
  ASSERT_EQ(indexFiles(), 1);
  EXPECT_EQ(fs::file_size(t.index_path), gedhash_initial_length(397));
  EXPECT_TRUE(fs::path(t.index_path).is_absolute());
  for (int j = 0; j < 613; ++j) {
    uint8_t buf[14];
    uint16_t len = 0;
    int16_t st = 0;
    gedhash_find(&t, key(j).data(), 4, buf, &len, &st, sizeof buf);
    ASSERT_EQ(st, 1) << j;
    EXPECT_EQ(ged_get64(buf), uint64_t(j * 10));
  }
  EXPECT_EQ(gedhash_lookup_offset(&t, "@X613@"), 6130u);
  std::string path = t.index_path;
  EXPECT_EQ(gedhash_destroy(&t), 1);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(reported.empty());
}

TEST_F(HashTableTest, SpillOfAFewEntriesKeepsTheBucketCount) {
  GedHashTable t;
  gedhash_create(&t, 71, 8000 - 7900);  // 100 - 8 * 71 < 0: straight to disk
  EXPECT_NE(t.index_handle, 0);
  gedhash_destroy(&t);
  gedhash_create(&t, 71, 8 * 71 + 60);  // room for two short entries
  insertStr(&t, "k1", "aaaa");
  insertStr(&t, "k2", "bbbb");
  EXPECT_EQ(t.index_handle, 0);
  insertStr(&t, "k3", "cccc");
  EXPECT_NE(t.index_handle, 0);
  EXPECT_EQ(t.bucket_count, 71u);  // max(71, min(2, 400))
  int16_t st;
  EXPECT_EQ(findStr(&t, "k1", &st), "aaaa");
  EXPECT_EQ(findStr(&t, "k3", &st), "cccc");
  gedhash_destroy(&t);
}

TEST_F(HashTableTest, LookupAcceptsThreeSpellings) {
  for (int32_t budget : {20000, 1}) {
    GedHashTable t;
    gedhash_create(&t, 201, budget);
    auto d = offsetData(4242, -1);
    gedhash_insert(&t, "I12", 3, d.data(), uint16_t(d.size()));
    EXPECT_EQ(gedhash_lookup_offset(&t, "@I12@"), 4242u);
    EXPECT_EQ(gedhash_lookup_offset(&t, "I12@"), 4242u);
    EXPECT_EQ(gedhash_lookup_offset(&t, "I12"), 4242u);
    EXPECT_EQ(gedhash_lookup_offset(&t, "@I1@"), GEDHASH_NO_OFFSET);
    EXPECT_EQ(gedhash_lookup_offset(&t, "@@"), GEDHASH_NO_OFFSET);
    EXPECT_EQ(gedhash_lookup_offset(&t, ""), GEDHASH_NO_OFFSET);
    EXPECT_EQ(gedhash_lookup_offset(&t, nullptr), GEDHASH_NO_OFFSET);
    gedhash_destroy(&t);
  }
}

TEST_F(HashTableTest, CopyCarriesEveryPair) {
  GedHashTable a, b;
  gedhash_create(&a, 71, 8000);
  gedhash_create(&b, 19, 3000);
  std::string big(900, 'd');
  insertStr(&a, "one", "1");
  insertStr(&a, "two", big);
  EXPECT_EQ(gedhash_copy(&b, &a), 1);
  int16_t st;
  EXPECT_EQ(findStr(&b, "one", &st), "1");
  char buf[1000];
  uint16_t len = 0;
  gedhash_find(&b, "two", 3, buf, &len, &st, sizeof buf);
  EXPECT_EQ(len, 900);
  EXPECT_EQ(b.entry_count, 2u);
  EXPECT_EQ(gedhash_copy(&b, &a), 0);  // the keys are there already
  gedhash_destroy(&a);
  gedhash_destroy(&b);
}

TEST_F(HashTableTest, DestroyRemovesTheFileAndFatalExitToo) {
  GedHashTable t;
  gedhash_create(&t, 7, 1);
  std::string path = t.index_path;
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(gedhash_destroy(&t), 1);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(t.index_handle, 0);

  EXPECT_EXIT(
      {
        GedHashTable u;
        gedhash_create(&u, 7, 1);
        if (!fs::exists(u.index_path)) std::_Exit(1);
        stirpex::core::cleanUpForFatalEnd();  // as a boundary does before its exit
        std::_Exit(255);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(indexFiles(), 0);
}

TEST_F(HashTableTest, DestroyReportsAFileThatCannotBeRemoved) {
  GedHashTable t;
  gedhash_create(&t, 7, 1);
  ASSERT_EQ(::unlink(t.index_path.c_str()), 0);
  EXPECT_EQ(gedhash_destroy(&t), 0);
  EXPECT_EQ(reported, std::vector<int16_t>{415});
}

// The same operations on every table: 300 pairs, one replaced by longer data, one deleted.
void fillAndChange(GedHashTable* t) {
  for (int i = 1; i <= 300; ++i) {
    std::string k = "I" + std::to_string(i), d = std::to_string(i);
    ASSERT_EQ(gedhash_insert(t, k.data(), uint16_t(k.size()), d.data(), uint16_t(d.size())), 1) << k;
  }
  ASSERT_EQ(gedhash_insert(t, "I7", 2, "seven", 5), 2);
  ASSERT_EQ(gedhash_delete(t, "I8", 2), 1);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every pair in iteration order.
Pairs pairsInOrder(GedHashTable* t) {
  Pairs out;
  char key[64], data[64];
  uint16_t kl = 0, dl = 0;
  gedhash_rewind(t);
  while (gedhash_next(t, key, &kl, data, &dl, sizeof key, sizeof data))
    out.emplace_back(std::string(key, kl), std::string(data, dl));
  return out;
}

// The buckets of a table's store: its file, or the bytes kept in memory in its place.
std::vector<uint8_t> bucketBytes(const GedHashTable& t) {
  std::vector<uint8_t> all;
  if (t.index_handle == GEDHASH_HANDLE_IN_MEMORY) {
    all = t.disk_aid->mirror;
  } else {
    std::ifstream in(t.index_path, std::ios::binary);
    all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return std::vector<uint8_t>(all.begin() + GEDHASH_FIRST_BUCKET, all.end());
}

// Where no index file can be made, a table keeps its buckets in memory instead: 409 once, no
// file tried again, and every answer, the order of the pairs and the bytes those of a file.
TEST_F(HashTableTest, IndexFileThatCannotBeCreated) {
  struct Case {
    const char* what;
    int32_t budget;
  } cases[] = {
      {"at create", 1},
      {"at the spill", 8 * 7 + 30},  // room for one entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GedHashTable twin, t;
    gedhash_create(&twin, 7, c.budget);
    fillAndChange(&twin);
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(dir_ / "gone");
    reported.clear();
    gedhash_create(&t, 7, c.budget);
    fillAndChange(&t);
    fs::current_path(dir_);
    EXPECT_EQ(reported, std::vector<int16_t>{409});
    EXPECT_EQ(t.index_handle, GEDHASH_HANDLE_IN_MEMORY);
    EXPECT_EQ(t.bucket_count, twin.bucket_count);
    EXPECT_EQ(t.entry_count, 299u);
    EXPECT_EQ(pairsInOrder(&t), pairsInOrder(&twin));
    EXPECT_EQ(bucketBytes(t), bucketBytes(twin));
    int16_t st;
    EXPECT_EQ(findStr(&t, "I7", &st), "seven");
    findStr(&t, "I8", &st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(gedhash_destroy(&t), 1);
    EXPECT_EQ(gedhash_destroy(&twin), 1);
    EXPECT_EQ(reported, std::vector<int16_t>{409});
    EXPECT_EQ(indexFiles(), 0);
  }
}

// A pair too long for any bucket cannot go to the file: the table keeps every pair in memory
// rather than spill without it (or without the pairs after it).
TEST_F(HashTableTest, PairTooLongForABucketKeepsTheTableInMemory) {
  GedHashTable t;
  gedhash_create(&t, 7, 2000);
  std::string big(650, 'x');
  ASSERT_EQ(insertStr(&t, "BIG", big), 1);
  for (int i = 1; i <= 200; ++i) ASSERT_EQ(insertStr(&t, "I" + std::to_string(i), "d"), 1);
  EXPECT_EQ(t.index_handle, 0);
  EXPECT_EQ(indexFiles(), 0);
  EXPECT_EQ(t.entry_count, 201u);
  int16_t st;
  char buf[700];
  uint16_t len = 0;
  gedhash_find(&t, "BIG", 3, buf, &len, &st, sizeof buf);
  EXPECT_EQ(std::string(buf, len), big);
  EXPECT_EQ(findStr(&t, "I200", &st), "d");
  EXPECT_EQ(pairsInOrder(&t).size(), 201u);
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(gedhash_destroy(&t), 1);
}

// A limit on file sizes makes every write at or beyond limit fail, and one across it short.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved_;
    low.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int);
};

// An index file that stops taking writes (the disk is full) is read back into memory and
// removed: 408 once, and the table goes on exactly as its file would have, at its creation,
// while it is mirrored, and when it has outgrown the mirror and must be read back.
TEST_F(HashTableTest, IndexFileThatCannotBeWritten) {
  struct Case {
    const char* what;
    uint32_t request;
    int32_t budget;
    uint32_t key_range;
    int pairs;
    rlim_t limit;
  } cases[] = {
      {"at the spill", 7, 8 * 7 + 30, 0, 300, 100},
      {"while mirrored", 7, 1, 0, 300, 305 + 7000 + 617},
      // Keys without digits all share bucket 0 of 1031: overflow buckets past the mirror limit.
      {"past the mirror", 1031, 1, 1031, 2500, GEDHASH_MIRROR_LIMIT + 20 * 617},
  };
  auto fill = [](GedHashTable* t, int pairs) {
    for (int i = 0; i < pairs; ++i) {
      std::string k;
      for (int j = 0, n = i; j < 3; ++j, n /= 26) k += char('A' + n % 26);
      std::string d = "data" + k + k;
      ASSERT_EQ(gedhash_insert(t, k.data(), uint16_t(k.size()), d.data(), uint16_t(d.size())), 1) << k;
    }
    ASSERT_EQ(gedhash_insert(t, "AAA", 3, "a much longer piece of data", 27), 2);
    ASSERT_EQ(gedhash_delete(t, "BAA", 3), 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GedHashTable twin, t;
    gedhash_create(&twin, c.request, c.budget);
    gedhash_create(&t, c.request, c.budget);
    if (c.key_range) twin.key_range = t.key_range = c.key_range;
    fill(&twin, c.pairs);
    reported.clear();
    {
      FileSizeLimit limit(c.limit);
      fill(&t, c.pairs);
    }
    EXPECT_EQ(reported, std::vector<int16_t>{408});
    EXPECT_EQ(t.index_handle, GEDHASH_HANDLE_IN_MEMORY);
    EXPECT_EQ(twin.disk_aid->mirrored, c.limit < GEDHASH_MIRROR_LIMIT);
    EXPECT_EQ(indexFiles(), 1);  // the twin's
    EXPECT_FALSE(gedhash_failed(&t));
    EXPECT_EQ(t.entry_count, twin.entry_count);
    EXPECT_EQ(pairsInOrder(&t), pairsInOrder(&twin));
    EXPECT_EQ(bucketBytes(t), bucketBytes(twin));
    EXPECT_EQ(gedhash_destroy(&t), 1);
    EXPECT_EQ(gedhash_destroy(&twin), 1);
    EXPECT_EQ(reported, std::vector<int16_t>{408});
  }
}

TEST_F(HashTableTest, ReportingFileOperations) {
  char buf[4] = {};
  struct Case {
    long result;
    long failure;
    int16_t code;
  } cases[] = {
      {gedhash_open("no/such/dir/f", O_RDWR | O_CREAT, 0600), -1, 409},
      {raisedBy([] { gedhash_fopen("no/such/file", "rb"); }) == 410 ? -1 : 0, -1, 410},
      {gedhash_read(-1, buf, 1), -1, 402},
      {gedhash_write(-1, buf, 1), -1, 408},
      {gedhash_pread(-1, buf, 1, 0), -1, 402},
      {gedhash_pwrite(-1, buf, 1, 0), -1, 408},
      {gedhash_seek(-1, 0, SEEK_SET), -1, 401},
      {gedhash_close_file(-1), -1, 416},
  };
  ASSERT_EQ(reported.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, cases[i].failure) << i;
    EXPECT_EQ(reported[i], cases[i].code) << i;
  }
  reported.clear();
  int fd = gedhash_open("f", O_RDWR | O_CREAT, 0600);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(gedhash_write(fd, "abc", 3), 3);
  EXPECT_EQ(gedhash_seek(fd, 1, SEEK_SET), 1);
  EXPECT_EQ(gedhash_read(fd, buf, 4), 2);  // a short read is no failure
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(gedhash_close_file(fd), 0);
  EXPECT_TRUE(reported.empty());
}

TEST_F(HashTableTest, AttachChecksItsArgumentsAndEstimatesTheKeyRange) {
  GedHashTable t;
  gedhash_create(&t, 71, 8000);
  EXPECT_EQ(gedhash_attach(&t, "", "rb"), nullptr);
  EXPECT_EQ(gedhash_attach(&t, "x.ged", nullptr), nullptr);
  EXPECT_EQ(gedhash_attach(nullptr, "x.ged", "rb"), nullptr);
  EXPECT_EQ(reported, (std::vector<int16_t>{417, 417, 417}));
  reported.clear();
  EXPECT_EQ(raisedBy([&] { gedhash_attach(&t, "missing.ged", "rb"); }), 410);
  std::ofstream("family.ged") << std::string(1000, 'x');
  FILE* f = gedhash_attach(&t, "family.ged", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(t.key_range, 6u);
  EXPECT_EQ(t.volume, -1);
  EXPECT_EQ(t.ged_path, "family.ged");
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  gedhash_destroy(&t);
}

TEST_F(HashTableTest, VolumeSwitchingFindsVolumesWithoutRegardToCase) {
  fs::create_directory("GEN");
  std::ofstream("GEN/FAMILY.GED") << "base";
  std::ofstream("GEN/FAMILY.G03") << "three";
  std::ofstream("GEN/family.g12") << "twelve";
  EXPECT_EQ(gedhash_volume_path("GEN/FAMILY.GED", 3), "GEN/FAMILY.G03");
  EXPECT_EQ(gedhash_volume_path("GEN/FAMILY.GED", 12), "GEN/family.g12");
  EXPECT_EQ(gedhash_volume_path("GEN/family.ged", 4), "GEN/family.g04");
  EXPECT_EQ(gedhash_volume_path("GEN/FAMILY.GED", 123), "GEN/FAMILY.G123");
  EXPECT_EQ(gedhash_volume_path("a.b/FAMILY", 0), "a.b/FAMILY.G00");
  EXPECT_TRUE(gedhash_volume_exists("GEN/FAMILY.GED", 3));
  EXPECT_FALSE(gedhash_volume_exists("GEN/FAMILY.GED", 0));

  GedHashTable t;
  gedhash_create(&t, 71, 8000);
  ASSERT_NE(gedhash_attach(&t, "GEN/FAMILY.GED", "rb"), nullptr);
  auto readAll = [&] {
    char buf[16] = {};
    std::fseek(t.ged_stream, 0, SEEK_SET);
    size_t n = std::fread(buf, 1, sizeof buf - 1, t.ged_stream);
    return std::string(buf, n);
  };
  gedhash_switch_volume(&t, 3);
  EXPECT_EQ(t.ged_path, "GEN/FAMILY.G03");
  EXPECT_EQ(readAll(), "three");
  gedhash_switch_volume(&t, 12);
  EXPECT_EQ(readAll(), "twelve");
  gedhash_switch_volume(&t, -1);
  EXPECT_EQ(t.ged_path, "GEN/FAMILY.GED");
  EXPECT_EQ(readAll(), "base");
  EXPECT_TRUE(reported.empty());

  // A volume that is not there ends the program with error 410, naming it.
  EXPECT_EQ(thrownText([&] { gedhash_switch_volume(&t, 5); }),
            "Could Not Open A File.\nopening GEN/FAMILY.G05: No such file or directory");
  EXPECT_EQ(t.ged_stream, nullptr);
  gedhash_switch_volume(&t, -1);
  EXPECT_EQ(readAll(), "base");
  // A lookup switches to the record's volume.
  auto d = offsetData(1, 3);
  gedhash_insert(&t, "I3", 2, d.data(), uint16_t(d.size()));
  EXPECT_EQ(gedhash_lookup_offset(&t, "@I3@"), 1u);
  EXPECT_EQ(t.volume, 3);
  EXPECT_EQ(readAll(), "three");
  std::fclose(t.ged_stream);
  gedhash_destroy(&t);
}

}  // namespace
