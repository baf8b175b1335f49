// The data of a cross-reference index entry, byte for byte, and the lookups
// that go through it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "index/hash_table.h"
#include "index/index_entry.h"
#include "support/test_support.h"

namespace {

TEST(IndexEntry, TenLittleEndianBytes) {
  uint8_t out[GED_INDEX_DATA_SIZE];
  // Each byte of the offset has its own value, so a swapped pair would show: 08 comes first and 01
  // last, then volume -1 as FF FF.
  ged_index_entry_encode(GedIndexEntry{0x0102030405060708ull, -1}, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out),
            std::string("\x08\x07\x06\x05\x04\x03\x02\x01\xFF\xFF", 10));
  // An offset past 4 GiB keeps all its bits.
  ged_index_entry_encode(GedIndexEntry{0x1FFFFFFFEull, 7}, out);
  std::optional<GedIndexEntry> back = ged_index_entry_decode({reinterpret_cast<char*>(out), sizeof out});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->offset, 0x1FFFFFFFEull);
  EXPECT_EQ(back->volume, 7);
  EXPECT_FALSE(ged_index_entry_decode(std::string(9, '\x01'))) << "too short for an entry";
}

TEST(IndexEntry, PlacesOrderVolumesThenOffsets) {
  // Volume -1 adds nothing to the place, so an offset in the base file is its own place.
  EXPECT_EQ(ged_place(-1, 12345), 12345u);
  EXPECT_EQ(ged_place_volume(ged_place(3, 0x123456789Aull)), 3);
  EXPECT_EQ(ged_place_offset(ged_place(3, 0x123456789Aull)), 0x123456789Aull);
  // Even 48 one-bits of offset in volume -1 stay below the start of volume 0, so comparing places
  // as plain integers orders volumes first.
  EXPECT_LT(ged_place(-1, 0xFFFFFFFFFFFFull), ged_place(0, 0));
  EXPECT_LT(ged_place(0, 5), ged_place(1, 4));
}

class IndexEntryTable : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("index_entry_");
    gedhash_create(&table_, 11, 2000);
  }
  // The table goes while scratch_ still exists, since members are destroyed only after TearDown.
  void TearDown() override { gedhash_destroy(&table_); }
  // Only for keys not yet in the table: insertion answers 1 for a new key, and replacing data
  // would fail the assertion.
  void put(const std::string& key, const std::string& data) {
    ASSERT_EQ(gedhash_insert(&table_, key.data(), uint16_t(key.size()), data.data(), uint16_t(data.size())), 1);
  }
  std::optional<ScratchDir> scratch_;
  GedHashTable table_;
};

TEST_F(IndexEntryTable, FindValueAndEntryOfAKey) {
  // The length 10 is needed because the data holds NUL bytes; without it the string would end
  // after \x10. It decodes to offset 16, volume 2.
  put("I1", std::string("\x10\x00\x00\x00\x00\x00\x00\x00\x02\x00", 10));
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
  // The key is found without its @ signs, but its three bytes decode to no entry, so the answer is
  // the same as for a missing key.
  EXPECT_EQ(gedhash_lookup_offset(&table_, "@SHORT@"), GEDHASH_NO_OFFSET);
}

}  // namespace
