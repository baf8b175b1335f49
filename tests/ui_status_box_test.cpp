// Where a status box without bounds goes.
#include <gtest/gtest.h>

#include "toolkit/TStatusBox.h"

namespace {

TEST(StatusBox, CentredFortyByTenCutTowardZero) {
  struct Case {
    int width, height;
    GedRect expected;
  };
  for (Case c : {Case{80, 23, {20, 6, 60, 16}}, Case{81, 24, {20, 7, 60, 17}}, Case{41, 11, {0, 0, 40, 10}}}) {
    GedRect r = statusBoxBounds(c.width, c.height);
    EXPECT_EQ(r.ax, c.expected.ax) << c.width;
    EXPECT_EQ(r.ay, c.expected.ay) << c.height;
    EXPECT_EQ(r.bx, c.expected.bx) << c.width;
    EXPECT_EQ(r.by, c.expected.by) << c.height;
  }
}

}  // namespace
