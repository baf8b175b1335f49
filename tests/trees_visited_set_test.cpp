// The visited set: keys of the index's xref map kept by ordinal, other keys by
// their text; every entry answers,
// refuses a duplicate, is claimed at most once at its own offset, and is listed
// in the order of the records' offsets.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <memory>

#include "index/index_entry.h"
#include "index/xref_index.h"
#include "index/xref_map.h"
#include "trees/tree_walk.h"
#include "trees/visited_set.h"
#include "trees_test_support.h"

using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using trees_test::TreesTest;
using Listed = std::tuple<std::string, int32_t, uint64_t, bool>;  // key, value, offset, claimed

std::string keyOf(int n) { return "I" + std::to_string(n); }
// Offsets above 4 GiB show that all 64 bits are kept; they fall as n grows.
uint64_t offsetOf(int n) { return (uint64_t(10000 - n) << 33) + 7 * uint64_t(n); }

std::vector<Listed> listAll(TreeVisitedSet& set) {
  std::vector<Listed> out;
  set.forEach([&](const char* key, int32_t value, uint64_t offset, bool claimed) {
    out.emplace_back(key, value, offset, claimed);
  });
  return out;
}

void fill(TreeVisitedSet& set, int count) {
  for (int n = 0; n < count; ++n)
    ASSERT_TRUE(set.insert(keyOf(n).c_str(), n % 97, offsetOf(n))) << n;
}

// What every set holding fill(count) must list: by offset, that is from the last key down.
std::vector<Listed> expectedList(int count, int claimedKey) {
  std::vector<Listed> out;
  for (int n = count - 1; n >= 0; --n) out.emplace_back(keyOf(n), n % 97, offsetOf(n), n == claimedKey);
  return out;
}

class TreesVisitedSetTest : public TreesTest {};

TEST_F(TreesVisitedSetTest, KeysByTextAnswerClaimAndList) {
  const int count = 3000;
  TreeVisitedSet set;
  fill(set, count);
  EXPECT_EQ(set.size(), uint32_t(count));
  for (int n : {0, 1, 999, 1000, count - 1}) {
    EXPECT_EQ(set.find(keyOf(n).c_str()), n % 97) << n;
    EXPECT_FALSE(set.insert(keyOf(n).c_str(), 50, 1)) << n;
  }
  EXPECT_EQ(set.find(keyOf(count).c_str()), -1);
  EXPECT_EQ(set.find(""), -1);
  EXPECT_EQ(set.size(), uint32_t(count));
  // An entry is claimed once, and only at its own offset.
  EXPECT_EQ(set.claim("I0", offsetOf(0) + 1), -1);
  EXPECT_EQ(set.claim("I0", offsetOf(0)), 0);
  EXPECT_EQ(set.claim("I0", offsetOf(0)), -1);
  EXPECT_EQ(set.claim(keyOf(count).c_str(), 0), -1);
  EXPECT_EQ(listAll(set), expectedList(count, 0));
}

// An index whose xref map holds I0 .. I(mapped - 1), in file order as the builder enters them;
// the rest, past the map, stand between them in the file (and past 4 GiB).
class IndexedSet : public TreesTest {
 protected:
  // A map of one chunk of records and its first slots takes this many keys.
  static constexpr int kCount = 1200, kMapped = 768;
  static constexpr size_t kMapBudget = 1024 * sizeof(uint32_t) + 65536 * 16;
  static uint64_t placeOf(int n) {
    return (uint64_t(1) << 33) + (n < kMapped ? 2 * uint64_t(n) : 2 * uint64_t(n - kMapped) + 1);
  }
  void SetUp() override {
    TreesTest::SetUp();
    index_ = std::make_unique<stirpex::index::XrefIndex>(kMapBudget, 0);
    for (int n = 0; n < kCount; ++n) {
      std::string key = keyOf(n);
      ASSERT_TRUE(index_->add(key.data(), key.size(), placeOf(n), xrefHash(key.data(), key.size())));
    }
    index_->seal([](std::string_view, uint64_t, uint64_t) {});
    ASSERT_EQ(index_->map()->size(), uint32_t(kMapped));
  }
  void TearDown() override {
    index_.reset();
    TreesTest::TearDown();
  }
  std::unique_ptr<stirpex::index::XrefIndex> index_;
};

TEST_F(IndexedSet, KeysOfTheMapAndOtherKeysListTogetherInFileOrder) {
  TreeVisitedSet set(index_.get());
  for (int n = kCount - 1; n >= 0; --n) ASSERT_TRUE(set.insert(keyOf(n).c_str(), n % 97, placeOf(n))) << n;
  EXPECT_EQ(set.size(), uint32_t(kCount));
  for (int n : {0, kMapped - 1, kMapped, kCount - 1}) {
    EXPECT_EQ(set.find(keyOf(n).c_str()), n % 97) << n;
    EXPECT_FALSE(set.insert(keyOf(n).c_str(), 1, placeOf(n))) << n;
  }
  // A mapped key is claimed at the place the index gives it; a known ordinal that is not the
  // key's is not taken for it.
  EXPECT_EQ(set.claim("I5", placeOf(5), index_->map()->find("I6", 2)), 5);
  EXPECT_EQ(set.claim("I5", placeOf(5)), -1);
  EXPECT_EQ(set.claim("I7", placeOf(8)), -1);
  EXPECT_EQ(set.claim(keyOf(kMapped).c_str(), placeOf(kMapped)), kMapped % 97);
  std::vector<Listed> want;
  for (int n = 0; n < kCount; ++n) want.emplace_back(keyOf(n), n % 97, placeOf(n), n == 5 || n == kMapped);
  std::sort(want.begin(), want.end(), [](const Listed& a, const Listed& b) {
    return std::get<2>(a) < std::get<2>(b);
  });
  EXPECT_EQ(listAll(set), want);
  // A key missing from the index is kept by its text all the same.
  EXPECT_TRUE(set.insert("X1", 3, 1));
  EXPECT_EQ(set.find("X1"), 3);
}

// A set of a few of the file's records keeps them apart from the array of all records, and
// answers and lists them the same.
TEST_F(IndexedSet, FewKeysOfTheMapAnswerAndListInFileOrder) {
  TreeVisitedSet set(index_.get());
  for (int n : {200, 7, kMapped + 3, 3})
    ASSERT_TRUE(set.insert(keyOf(n).c_str(), n, placeOf(n))) << n;
  EXPECT_FALSE(set.insert(keyOf(7).c_str(), 1, placeOf(7)));
  EXPECT_EQ(set.find(keyOf(200).c_str()), 200);
  EXPECT_EQ(set.find(keyOf(8).c_str()), -1);
  EXPECT_EQ(set.claim(keyOf(7).c_str(), placeOf(7)), 7);
  EXPECT_EQ(set.claim(keyOf(7).c_str(), placeOf(7)), -1);
  // (I771, past the map, stands between I3 and I7 in the file.)
  EXPECT_EQ(listAll(set), (std::vector<Listed>{{keyOf(3), 3, placeOf(3), false},
                                               {keyOf(kMapped + 3), kMapped + 3, placeOf(kMapped + 3), false},
                                               {keyOf(7), 7, placeOf(7), true},
                                               {keyOf(200), 200, placeOf(200), false}}));
}

}  // namespace
