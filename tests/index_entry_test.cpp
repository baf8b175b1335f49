// The data of a cross-reference index entry, byte for byte, and the lookups
// that go through it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "index/hash_table.h"
#include "index/index_entry.h"
#include "support/test_support.h"

namespace {

TEST(IndexEntry, SixLittleEndianBytes) {
  uint8_t out[GED_INDEX_DATA_SIZE];
  ged_index_entry_encode(GedIndexEntry{0x01020304u, -1}, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), "\x04\x03\x02\x01\xFF\xFF");
  ged_index_entry_encode(GedIndexEntry{0xFFFFFFFEu, 7}, out);
  std::optional<GedIndexEntry> back = ged_index_entry_decode({reinterpret_cast<char*>(out), sizeof out});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->offset, 0xFFFFFFFEu);
  EXPECT_EQ(back->volume, 7);
  EXPECT_FALSE(ged_index_entry_decode(std::string("\x04\x03\x02\x01\xFF", 5))) << "too short for an entry";
}

class IndexEntryTable : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("index_entry_");
    gedhash_create(&table_, 11, 2000);
  }
  void TearDown() override { gedhash_destroy(&table_); }
  void put(const std::string& key, const std::string& data) {
    ASSERT_EQ(gedhash_insert(&table_, key.data(), uint16_t(key.size()), data.data(), uint16_t(data.size())), 1);
  }
  std::optional<ScratchDir> scratch_;
  GedHashTable table_;
};

TEST_F(IndexEntryTable, FindValueAndEntryOfAKey) {
  put("I1", std::string("\x10\x00\x00\x00\x02\x00", 6));
  put("SHORT", "abc");
  put("LONG", std::string(100, 'd'));

  EXPECT_FALSE(gedhash_find_value(&table_, "NONE", 4));
  EXPECT_FALSE(gedhash_find_value(nullptr, "I1", 2));
  EXPECT_EQ(gedhash_find_value(&table_, "SHORT", 5), std::optional<std::string>("abc"));
  EXPECT_EQ(gedhash_find_value(&table_, "LONG", 4)->size(), GEDHASH_VALUE_MAX) << "cut to the default";
  EXPECT_EQ(gedhash_find_value(&table_, "LONG", 4, 200), std::string(100, 'd'));
  EXPECT_EQ(gedhash_find_value(&table_, "SHORT", 5, 0), std::optional<std::string>("")) << "found, no bytes";

  std::optional<GedIndexEntry> entry = ged_index_entry_find(&table_, "I1", 2);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->offset, 16u);
  EXPECT_EQ(entry->volume, 2);
  EXPECT_FALSE(ged_index_entry_find(&table_, "SHORT", 5)) << "data too short is no entry";
  EXPECT_FALSE(ged_index_entry_find(&table_, "", 0)) << "an empty key is not the NUL-ended key";
  EXPECT_EQ(gedhash_lookup_offset(&table_, "@SHORT@"), GEDHASH_NO_OFFSET);
}

}  // namespace
