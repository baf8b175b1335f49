// External sort of fixed-size records: block phase, merge passes of any number
// of blocks, the disk space test and the temporary files. Blocks are made
// small through the sort's seam, so that many of them come from small files.
#include <random>

#include "trees/huge_sort.h"
#include "trees/report_format.h"
#include "trees_test_support.h"

using namespace stirpex;

namespace {

using namespace trees_test;

constexpr uint16_t kSize = REPORT_LINE_SIZE;
constexpr uint32_t kBlockLimit = 20000;
constexpr size_t kPerBlock = 298;  // (20000 / 67) records

// n distinct report lines in a shuffled order.
std::vector<std::string> shuffledLines(size_t n, unsigned seed = 7) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string tree = std::to_string(1 + i % 5);
    std::string key = (i % 3 ? "I" : "s") + std::to_string(i);
    out.push_back(reportLine(tree.c_str(), key.c_str(), ("Name " + std::to_string(i)).c_str()));
  }
  std::shuffle(out.begin(), out.end(), std::mt19937(seed));
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

std::string sortedByReportOrder(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return sortCompareReportLines(a.data(), b.data()) < 0;
  });
  return joined(lines);
}

class HugeSort : public TreesTest {
 protected:
  void SetUp() override {
    TreesTest::SetUp();
    sortSetBlockLimit(kBlockLimit);
  }
  void TearDown() override {
    sortSetFreeSpaceProbe(nullptr);
    sortSetBlockLimit(0);
    sortSetFanIn(0);
    TreesTest::TearDown();
  }
};

TEST_F(HugeSort, SortsAcrossBlockCounts) {
  for (size_t n :
       {size_t(0), size_t(1), kPerBlock, kPerBlock + 1, 3 * kPerBlock + 17, 140 * kPerBlock}) {
    SCOPED_TRACE(n);
    auto input = shuffledLines(n);
    writeFile("sub.dat", joined(input));
    hugeSort("sub.dat", kSize, sortCompareReportLines);
    EXPECT_EQ(readFile("sub.dat"), sortedByReportOrder(input));
    // Nothing is left beside the result.
    EXPECT_EQ(files(), std::vector<std::string>{"sub.dat"});
  }
}

TEST_F(HugeSort, OrderIsTreeThenKeyLengthThenKeyIgnoringCase) {
  std::vector<std::string> input = {reportLine("2", "I1", "b"), reportLine("1", "I10", "c"),
                                    reportLine("1", "i3", "d"), reportLine("1", "S1", "e"),
                                    reportLine("1", "I2", "f"), reportLine("10", "I1", "g"),
                                    reportLine("1", "N1", "h")};
  writeFile("t.out", joined(input));
  hugeSort("t.out", kSize, sortCompareReportLines);
  std::string got = readFile("t.out");
  std::vector<std::string> keys;
  for (size_t i = 0; i < got.size(); i += kSize) keys.push_back(got.substr(i + 9, 20));
  auto trim = [](std::string s) { return s.substr(s.find_first_not_of(' ')); };
  std::vector<std::string> order;
  for (auto& k : keys) order.push_back(trim(k));
  EXPECT_EQ(order, (std::vector<std::string>{"I2", "i3", "N1", "S1", "I10", "I1", "I1"}));
  EXPECT_EQ(got.substr(5 * kSize, kSize), input[0]);  // tree 2 before tree 10
}

TEST_F(HugeSort, LeftOverTemporaryFilesDoNotDisturbTheSort) {
  writeFile("tempsort.dat", "left over");
  writeFile("out.dat", "old out");
  auto input = shuffledLines(2 * kPerBlock + 5);
  writeFile("sub.dat", joined(input));
  hugeSort("sub.dat", kSize, sortCompareReportLines);
  EXPECT_EQ(readFile("sub.dat"), sortedByReportOrder(input));
  EXPECT_EQ(files(), (std::vector<std::string>{"out.dat", "sub.dat", "tempsort.dat"}));
}

TEST_F(HugeSort, TrailingPartialRecordIsDropped) {
  auto input = shuffledLines(10);
  writeFile("sub.dat", joined(input) + "partial");
  hugeSort("sub.dat", kSize, sortCompareReportLines);
  EXPECT_EQ(readFile("sub.dat"), sortedByReportOrder(input));
  // Fewer than two whole records: the file is left as it is.
  writeFile("one.dat", input[0] + "partial");
  hugeSort("one.dat", kSize, sortCompareReportLines);
  EXPECT_EQ(readFile("one.dat"), input[0] + "partial");
}

TEST_F(HugeSort, PartialRecordAloneInALastBlockIsDropped) {
  auto input = shuffledLines(kPerBlock);
  writeFile("sub.dat", joined(input) + "partial");
  hugeSort("sub.dat", kSize, sortCompareReportLines);
  EXPECT_EQ(readFile("sub.dat"), sortedByReportOrder(input));
  EXPECT_EQ(files(), std::vector<std::string>{"sub.dat"});
}

// Any number of blocks, merged in passes of at most the fan-in: the same bytes as a sort in
// memory. Equal lines (here: equal but for case) keep their order in the file.
TEST_F(HugeSort, ManyBlocksInSeveralPassesEqualASortInMemory) {
  struct Case {
    size_t lines;
    uint32_t perBlock;
    uint32_t fanIn;
  } cases[] = {
      {141 * kPerBlock, uint32_t(kPerBlock), 0},  // one block past the old limit, one pass
      {20000, 2, 0},                              // 10,000 blocks: three passes of 64
      {1000, 1, 3},                               // a pass for each power of 3
      {1000, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.perBlock << " a block, fan-in " << c.fanIn);
    sortSetBlockLimit(c.perBlock * kSize);
    sortSetFanIn(c.fanIn);
    auto input = shuffledLines(c.lines);
    for (size_t i = 0; i < input.size(); i += 10) {  // every tenth line twice, once in capitals
      std::string upper = input[i];
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      input.insert(input.begin() + long(i) + 1, upper);
    }
    writeFile("sub.dat", joined(input));
    hugeSort("sub.dat", kSize, sortCompareReportLines);
    std::vector<std::string> expected = input;
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return sortCompareReportLines(a.data(), b.data()) < 0;
    });
    ASSERT_EQ(readFile("sub.dat"), joined(expected));
    EXPECT_EQ(files(), std::vector<std::string>{"sub.dat"});
  }
}

long long gProbeFree = 0;
long long probe(const char*) { return gProbeFree; }

TEST_F(HugeSort, DiskSpaceTestBoundary) {
  auto input = shuffledLines(20);
  long long length = 20 * kSize;
  sortSetFreeSpaceProbe(probe);
  gProbeFree = 2 * length + SORT_SPARE_BYTES;
  writeFile("sub.dat", joined(input));
  hugeSort("sub.dat", kSize, sortCompareReportLines);
  EXPECT_EQ(readFile("sub.dat"), sortedByReportOrder(input));
  EXPECT_TRUE(screen.errors.empty());

  // One byte less: the first box returns, the second ends the run.
  gProbeFree = 2 * length + SORT_SPARE_BYTES - 1;
  std::string expected = "\aNot enough disk space free. Available:\t\t" +
                         std::to_string(gProbeFree) + "\nRequired: " + std::to_string(3 * length) +
                         "\n";
  EXPECT_EXIT(hugeSort("sub.dat", kSize, sortCompareReportLines), ::testing::ExitedWithCode(255),
              expected);
}

TEST(SiblingPath, KeepsDirectoryAndExtension) {
  EXPECT_EQ(siblingPath("temptree.out", "tempsort"), "tempsort.out");
  EXPECT_EQ(siblingPath("/a/b.c/report", "out"), "/a/b.c/out");
  EXPECT_EQ(siblingPath("/a/tree.out", "temptree"), "/a/temptree.out");
  EXPECT_EQ(siblingPath("x.tar.gz", "out"), "out.gz");
}

}  // namespace
