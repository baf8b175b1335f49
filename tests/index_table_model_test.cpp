// Long random sequences of insert, replace, delete, find and iteration,
// checked step by step against std::map, in memory, on disk and across the
// spill; and the disk side's shortcuts checked against plain chain scans.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "index/bucket_io.h"
#include "index/hash_table.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {


class TableModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("stirpex_model");
    dir_ = scratch_->path();
    raisedCodes().clear();
    recordRaisedCodes(true);
  }
  void TearDown() override {
    recordRaisedCodes(false);
    scratch_.reset();
  }
  std::optional<ScratchDir> scratch_;
  fs::path dir_;
};

// Random keys with shared prefixes and digits, random data of 1 to 40 bytes.
struct OpSource {
  explicit OpSource(unsigned seed) : rng(seed) {}
  std::string key() {
    static const char* stems[] = {"I", "F", "S", "NOTE", "I1", "@", ""};
    std::string k = stems[rng() % 7] + std::to_string(rng() % 40);
    return k;
  }
  std::string data() {
    std::string d(1 + rng() % 40, '\0');
    for (char& c : d) c = char(rng() % 256);
    return d;
  }
  unsigned pick() { return rng() % 100; }
  std::mt19937 rng;
};

using Model = std::map<std::string, std::string>;

Model iterate(GedHashTable* t) {
  Model seen;
  char key[64], data[64];
  uint16_t kl = 0, dl = 0;
  gedhash_rewind(t);
  while (gedhash_next(t, key, &kl, data, &dl, sizeof key, sizeof data)) {
    bool fresh = seen.emplace(std::string(key, kl), std::string(data, dl)).second;
    EXPECT_TRUE(fresh) << "pair produced twice: " << std::string(key, kl);
  }
  return seen;
}

// One random step on the table and the model; false after the first disagreement.
bool step(GedHashTable* t, Model& model, OpSource& src) {
  unsigned what = src.pick();
  std::string k = src.key();
  auto ku = uint16_t(k.size());
  auto it = model.find(k);
  if (what < 45) {
    std::string d = src.data();
    int r = gedhash_insert(t, k.data(), ku, d.data(), uint16_t(d.size()));
    EXPECT_EQ(r, it == model.end() ? 1 : 2) << "insert " << k;
    model[k] = d;
    if (r == 0) return false;
  } else if (what < 70) {
    int r = gedhash_delete(t, k.data(), ku);
    EXPECT_EQ(r, it == model.end() ? 0 : 1) << "delete " << k;
    if (it != model.end()) model.erase(it);
  } else {
    char buf[64];
    uint16_t len = 0;
    int16_t st = 0;
    gedhash_find(t, k.data(), ku, buf, &len, &st, sizeof buf);
    EXPECT_EQ(st, it == model.end() ? -1 : 1) << "find " << k;
    if (st == 1 && it != model.end()) {
      EXPECT_EQ(std::string(buf, len), it->second) << "find " << k;
    }
  }
  EXPECT_EQ(t->entry_count, model.size());
  return !::testing::Test::HasFailure();
}

void run(GedHashTable* t, unsigned seed, int steps) {
  OpSource src(seed);
  Model model;
  for (int i = 0; i < steps; ++i) {
    ASSERT_TRUE(step(t, model, src)) << "step " << i;
    if (i % 97 == 0) {
      ASSERT_EQ(iterate(t), model) << "step " << i;
    }
  }
  ASSERT_EQ(iterate(t), model);
}

TEST_F(TableModelTest, MemoryTableAgreesWithMap) {
  for (unsigned seed : {1u, 2u, 3u}) {
    GedHashTable t;
    gedhash_create(&t, 31, 65000);
    run(&t, seed, 1200);
    EXPECT_EQ(t.index_handle, 0) << "stayed in memory";
    gedhash_destroy(&t);
  }
  EXPECT_EQ(raisedCodes().size(), 0u);
}

TEST_F(TableModelTest, DiskTableAgreesWithMap) {
  struct Shape {
    uint32_t request;
    uint32_t key_range;
  } shapes[] = {{1, 0}, {5, 0}, {13, 1000}, {7, 3}};
  unsigned seed = 10;
  for (auto s : shapes) {
    GedHashTable t;
    gedhash_create(&t, s.request, 1);
    t.key_range = s.key_range;
    run(&t, seed++, 5000);
    gedhash_destroy(&t);
  }
  EXPECT_EQ(raisedCodes().size(), 0u);
}

TEST_F(TableModelTest, TableAgreesWithMapAcrossTheSpill) {
  for (unsigned seed : {21u, 22u}) {
    GedHashTable t;
    gedhash_create(&t, 31, 3000);
    run(&t, seed, 4000);
    EXPECT_NE(t.index_handle, 0) << "spilled";
    gedhash_destroy(&t);
  }
  EXPECT_EQ(raisedCodes().size(), 0u);
}

// Pairs in the order iteration produces them.
std::vector<std::string> order(GedHashTable* t) {
  std::vector<std::string> keys;
  char key[64], data[64];
  uint16_t kl = 0, dl = 0;
  gedhash_rewind(t);
  while (gedhash_next(t, key, &kl, data, &dl, sizeof key, sizeof data)) keys.emplace_back(key, kl);
  return keys;
}

// A table whose index file cannot be made keeps the file's bytes in memory: after the same
// random steps (slot reuse, overflow buckets, the spill) it holds the very bytes a file holds.
TEST_F(TableModelTest, BucketsKeptInMemoryMatchTheFileByteForByte) {
  for (unsigned seed : {31u, 32u}) {
    // The memory table works in a folder that is gone, the file table in the test folder.
    fs::create_directory("gone");
    int gone = ::open("gone", O_RDONLY | O_DIRECTORY);
    int here = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(gone, 0);
    ASSERT_GE(here, 0);
    fs::remove("gone");
    GedHashTable file, memory;
    gedhash_create(&file, 13, 3000);
    gedhash_create(&memory, 13, 3000);
    OpSource a(seed), b(seed);
    Model ma, mb;
    for (int i = 0; i < 4000; ++i) {
      ASSERT_TRUE(step(&file, ma, a)) << "step " << i;
      ASSERT_EQ(::fchdir(gone), 0);
      bool agreed = step(&memory, mb, b);
      ASSERT_EQ(::fchdir(here), 0);
      ASSERT_TRUE(agreed) << "step " << i;
    }
    ::close(gone);
    ::close(here);
    ASSERT_GT(file.index_handle, 0);
    ASSERT_EQ(memory.index_handle, GEDHASH_HANDLE_IN_MEMORY);
    std::ifstream in(file.index_path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t>& kept = memory.disk_aid->mirror;
    ASSERT_EQ(kept.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin() + 305, bytes.end(), kept.begin() + 305));
    EXPECT_EQ(order(&memory), order(&file));
    EXPECT_EQ(iterate(&memory), mb);
    gedhash_destroy(&file);
    gedhash_destroy(&memory);
  }
  EXPECT_EQ(raisedCodes().size(), 2u);  // 409 once for each table without a file
}

// A file that grows past the mirror's limit is read from the file from then on.
TEST_F(TableModelTest, FileGrowingPastTheMirrorLimitKeepsItsPairs) {
  GedHashTable t;
  gedhash_create(&t, 1031, 1);
  t.key_range = 1031;  // numeric hash: keys without digits all share bucket 0
  ASSERT_TRUE(t.disk_aid->mirrored);
  Model model;
  auto letters = [](int i) {
    std::string k;
    for (int j = 0; j < 3; ++j, i /= 26) k += char('A' + i % 26);
    return k;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string k = letters(i), d = "data" + k + k;
    model[k] = d;
    ASSERT_EQ(gedhash_insert(&t, k.data(), uint16_t(k.size()), d.data(), uint16_t(d.size())), 1) << i;
  }
  EXPECT_FALSE(t.disk_aid->mirrored);
  EXPECT_GT(fs::file_size(t.index_path), GEDHASH_MIRROR_LIMIT);
  for (int i = 0; i < 3000; i += 7) {
    std::string k = letters(i);
    EXPECT_EQ(gedhash_delete(&t, k.data(), uint16_t(k.size())), 1);
    model.erase(k);
  }
  EXPECT_EQ(iterate(&t), model);
  gedhash_destroy(&t);
  EXPECT_EQ(raisedCodes().size(), 0u);
}

std::vector<uint8_t> buckets(const GedHashTable& t) {
  std::ifstream in(t.index_path, std::ios::binary);
  std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::vector<uint8_t>(all.begin() + 305, all.end());
}

// The key filter, the record hints, the chain ends and the mirror must not change a result or a byte.
TEST_F(TableModelTest, ShortcutsLeaveTheSameFileAsPlainScans) {
  GedHashTable fast, plain;
  gedhash_create(&fast, 3, 1);
  gedhash_create(&plain, 3, 1);
  std::free(plain.disk_aid->filter);
  plain.disk_aid->filter = nullptr;
  std::free(plain.disk_aid->hints);
  plain.disk_aid->hints = nullptr;
  plain.disk_aid->trusted = false;
  plain.disk_aid->mirrored = false;
  OpSource a(77), b(77);
  Model ma, mb;
  // New keys only first: they go straight to their chain's end.
  for (int i = 0; i < 1500; ++i) {
    std::string k = "K" + std::to_string(i), d = a.data();
    b.data();  // both sources stay in step
    ma[k] = mb[k] = d;
    ASSERT_EQ(gedhash_insert(&fast, k.data(), uint16_t(k.size()), d.data(), uint16_t(d.size())), 1);
    ASSERT_EQ(gedhash_insert(&plain, k.data(), uint16_t(k.size()), d.data(), uint16_t(d.size())), 1);
  }
  ASSERT_EQ(buckets(fast), buckets(plain));
  ASSERT_EQ(iterate(&fast), ma);
  for (int i = 0; i < 6000; ++i) {
    ASSERT_TRUE(step(&fast, ma, a)) << i;
    ASSERT_TRUE(step(&plain, mb, b)) << i;
    if (i % 500 == 0) {
      ASSERT_EQ(buckets(fast), buckets(plain)) << "step " << i;
    }
  }
  EXPECT_EQ(buckets(fast), buckets(plain));
  EXPECT_GT(buckets(fast).size(), 3000u + 617u * 4) << "chains overflowed";
  gedhash_destroy(&fast);
  gedhash_destroy(&plain);
  EXPECT_EQ(raisedCodes().size(), 0u);
}

}  // namespace
