// The line-end searches of the index build and the engine's input, against a plain scan:
// line ends at every place of buffers from empty to a few 64-byte blocks, from every start.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "index/line_end.h"

namespace {

size_t plainScan(const std::string& s, size_t from) {
  size_t i = from;
  while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
  return i;
}

TEST(LineEnd, BothSearchesFindTheFirstCrOrLf) {
  std::mt19937 random(11);
  const char bytes[] = {'a', '\n', '\r', '\0', '\x8d', '\x8a', ' '};
  for (size_t size = 0; size <= 200; ++size) {
    for (int round = 0; round < 4; ++round) {
      // Some buffers with no line end at all, some with many.
      std::string s(size, 'x');
      int kinds = round == 0 ? 1 : int(sizeof bytes);
      for (char& c : s)
        if (random() % 8 == 0) c = bytes[random() % kinds];
      SCOPED_TRACE(testing::Message() << "size " << size << " round " << round);
      GedLineEnds ends;
      ends.reset(s.data(), s.size());
      for (size_t from = 0; from <= size; ++from) {
        ASSERT_EQ(ged_line_end(s.data() + from, size - from) + from, plainScan(s, from)) << from;
        ASSERT_EQ(ends.next(from), plainScan(s, from)) << from;
      }
      // Asked out of order, and past the end.
      for (size_t from = size + 1; from-- > 0;) ASSERT_EQ(ends.next(from), plainScan(s, from)) << from;
      EXPECT_EQ(ends.next(size + 70), size);
    }
  }
}

}  // namespace
