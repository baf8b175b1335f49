// The visited set past its memory table: entries kept in a GedHashTable only
// must answer, refuse duplicates and be listed exactly as memory entries are.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "trees/tree_walk.h"
#include "trees/visited_set.h"
#include "trees_test_support.h"

namespace {

using trees_test::TreesTest;
using Listed = std::tuple<std::string, int32_t, uint64_t, bool>;  // key, value, offset, has note

std::string keyOf(int n) { return "I" + std::to_string(n); }
// Offsets above 4 GiB show that all 64 bits are kept.
uint64_t offsetOf(int n) { return (uint64_t(n) << 33) + 7 * uint64_t(n); }

std::vector<Listed> listAll(TreeVisitedSet& set) {
  std::vector<Listed> out;
  set.forEach([&](const char* key, int32_t value, uint64_t offset, const TreeRecordNote* note) {
    out.emplace_back(key, value, offset, note != nullptr);
  });
  return out;
}

void fill(TreeVisitedSet& set, int count) {
  for (int n = 0; n < count; ++n)
    ASSERT_TRUE(set.insert(keyOf(n).c_str(), n % 97, offsetOf(n))) << n;
}

class TreesVisitedSetTest : public TreesTest {};

TEST_F(TreesVisitedSetTest, ReportSetPastItsMemoryTableAnswersAndListsEveryEntry) {
  TreeVisitedSet set;
  set.limitMemoryEntries(3);
  fill(set, 10);
  EXPECT_EQ(set.size(), 10u);
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(set.find(keyOf(n).c_str()), n % 97) << n;
    // A key is refused again whether it sits in memory or in the overflow table.
    EXPECT_FALSE(set.insert(keyOf(n).c_str(), 50, 1)) << n;
    EXPECT_EQ(set.find(keyOf(n).c_str()), n % 97) << n;
  }
  EXPECT_EQ(set.find("I10"), -1);
  EXPECT_EQ(set.find(""), -1);
  EXPECT_EQ(set.size(), 10u);
  // Only memory entries carry notes; the rest are read again when listed.
  EXPECT_NE(set.note("I2", offsetOf(2)), nullptr);
  EXPECT_EQ(set.note("I2", offsetOf(2) + 1), nullptr);
  EXPECT_EQ(set.note("I3", offsetOf(3)), nullptr);

  std::vector<Listed> listed = listAll(set);
  ASSERT_EQ(listed.size(), 10u);
  for (int n = 0; n < 3; ++n)  // memory entries first, in insertion order
    EXPECT_EQ(listed[n], Listed(keyOf(n), n, offsetOf(n), true));
  std::vector<Listed> rest(listed.begin() + 3, listed.end());
  std::sort(rest.begin(), rest.end(), [](const Listed& a, const Listed& b) {
    return std::get<1>(a) < std::get<1>(b);
  });
  for (int n = 3; n < 10; ++n) EXPECT_EQ(rest[n - 3], Listed(keyOf(n), n, offsetOf(n), false));
}

TEST_F(TreesVisitedSetTest, SplitSetListsTheSameWhereverItsEntriesAreKept) {
  // Enough keys to move the split's table to its index file.
  const int count = 3000;
  TreeVisitedSet whole(TREE_SPLIT_VISITED_BUCKETS, TREE_SPLIT_VISITED_BUDGET);
  fill(whole, count);
  for (uint32_t limit : {0u, 1u, 1000u}) {
    TreeVisitedSet bounded(TREE_SPLIT_VISITED_BUCKETS, TREE_SPLIT_VISITED_BUDGET);
    bounded.limitMemoryEntries(limit);
    fill(bounded, count);
    EXPECT_EQ(bounded.size(), uint32_t(count));
    EXPECT_FALSE(bounded.insert(keyOf(0).c_str(), 1, 1));
    EXPECT_FALSE(bounded.insert(keyOf(count - 1).c_str(), 1, 1));
    EXPECT_EQ(bounded.find(keyOf(count - 1).c_str()), (count - 1) % 97);
    EXPECT_EQ(bounded.find(keyOf(count).c_str()), -1);
    EXPECT_EQ(listAll(bounded), listAll(whole)) << "memory limit " << limit;
  }
}

}  // namespace
