// Places in a GEDCOM file and its volumes as one number.
#include <gtest/gtest.h>

#include "index/index_entry.h"

namespace {

TEST(IndexEntry, PlacesOrderVolumesThenOffsets) {
  EXPECT_EQ(ged_place(-1, 12345), 12345u);
  EXPECT_EQ(ged_place_volume(ged_place(3, 0x123456789Aull)), 3);
  EXPECT_EQ(ged_place_offset(ged_place(3, 0x123456789Aull)), 0x123456789Aull);
  EXPECT_LT(ged_place(-1, 0xFFFFFFFFFFFFull), ged_place(0, 0));
  EXPECT_LT(ged_place(0, 5), ged_place(1, 4));
}

}  // namespace
