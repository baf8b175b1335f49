// Places in a GEDCOM file and its volumes as one number.
#include <gtest/gtest.h>

#include "index/index_entry.h"

using namespace stirpex::index;

namespace {

TEST(IndexEntry, PlacesOrderVolumesThenOffsets) {
  EXPECT_EQ(makePlace(-1, 12345), 12345u);
  EXPECT_EQ(placeVolume(makePlace(3, 0x123456789Aull)), 3);
  EXPECT_EQ(placeOffset(makePlace(3, 0x123456789Aull)), 0x123456789Aull);
  EXPECT_LT(makePlace(-1, 0xFFFFFFFFFFFFull), makePlace(0, 0));
  EXPECT_LT(makePlace(0, 5), makePlace(1, 4));
}

}  // namespace
