// Where a status box without bounds goes.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/TStatusBox.h"

using namespace stirpex::core;
using namespace stirpex::toolkit;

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

// What typed during a job asks to stop it: Esc itself or Ctrl-C, not the Esc that begins a
// cursor key, an Alt-key or a mouse report.
TEST(StatusBox, StopKeysAmongWhatWasTyped) {
  struct Case {
    std::string bytes;
    bool stop;
  };
  const Case cases[] = {
      {"\x1b", true},           {"\x03", true},          {"ab\x1b", true},
      {"\x1b\x1b", true},       {"\x1b[A", false},       {"\x1bOP", false},
      {"\x1bx", false},         {"\x1b[<0;10;8M", false}, {"abc\r", false},
      {"\x1b[A\x1b", true},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(stopKeyIn(c.bytes.data(), c.bytes.size()), c.stop) << c.bytes;
}

}  // namespace
