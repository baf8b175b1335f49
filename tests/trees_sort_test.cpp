// External sort of fixed-size records given one at a time: block phase, merge
// passes of any number of blocks, the disk space test and the temporary files.
// Blocks are made small through the sort's options, so that few records make
// many of them.
#include <cstring>
#include <random>

#include "trees/huge_sort.h"
#include "trees/report_format.h"
#include "trees_test_support.h"

using namespace stirpex;
using namespace stirpex::trees;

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
  SortOptions options{kBlockLimit, SORT_FAN_IN, nullptr};
  // The records of lines given to a sort beside name, as the sort hands them on.
  std::string sorted(const std::vector<std::string>& lines, const std::string& name = "sub.dat") {
    std::string out;
    HugeSorter sorter(dir_ + "/" + name, kSize, sortCompareReportLines, nullptr, options);
    for (const auto& line : lines) sorter.add(line.data());
    sorter.finish([&](const char* records, size_t count) { out.append(records, count * kSize); });
    return out;
  }
};

TEST_F(HugeSort, SortsAcrossBlockCounts) {
  for (size_t n :
       {size_t(0), size_t(1), kPerBlock, kPerBlock + 1, 3 * kPerBlock + 17, 140 * kPerBlock}) {
    SCOPED_TRACE(n);
    auto input = shuffledLines(n);
    EXPECT_EQ(sorted(input), sortedByReportOrder(input));
    // Nothing is left behind.
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(HugeSort, OrderIsTreeThenKeyLengthThenKeyIgnoringCase) {
  std::vector<std::string> input = {reportLine("2", "I1", "b"), reportLine("1", "I10", "c"),
                                    reportLine("1", "i3", "d"), reportLine("1", "S1", "e"),
                                    reportLine("1", "I2", "f"), reportLine("10", "I1", "g"),
                                    reportLine("1", "N1", "h")};
  std::string got = sorted(input, "t.out");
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
  EXPECT_EQ(sorted(input), sortedByReportOrder(input));
  EXPECT_EQ(readFile("tempsort.dat"), "left over");
  EXPECT_EQ(readFile("out.dat"), "old out");
  EXPECT_EQ(files(), (std::vector<std::string>{"out.dat", "tempsort.dat"}));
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
    options.blockLimit = c.perBlock * kSize;
    options.fanIn = c.fanIn ? c.fanIn : SORT_FAN_IN;
    auto input = shuffledLines(c.lines);
    for (size_t i = 0; i < input.size(); i += 10) {  // every tenth line twice, once in capitals
      std::string upper = input[i];
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      input.insert(input.begin() + long(i) + 1, upper);
    }
    std::vector<std::string> expected = input;
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return sortCompareReportLines(a.data(), b.data()) < 0;
    });
    ASSERT_EQ(sorted(input), joined(expected));
    EXPECT_TRUE(files().empty());
  }
}

// Report records (line and place) that the sort's shortcuts could get wrong: lines equal but
// for case (their places decide), whole records equal but for case (their order in the input
// decides), lines that differ only late in the name, letters next to A and Z, bytes past 0x7F.
std::vector<std::string> trickyRecords(size_t n, unsigned seed = 11) {
  std::mt19937 random(seed);
  const std::string names[] = {"Anna /Berg/", "anna /berg/", "ANNA /BERG/", "Anna /Bergx/", "Anna /Berg@/",
                               "Anna /Berg[/", "Anna /Berg`/", "Anna /Berg{/", "\xc3\x85sa /\xc3\x96st/",
                               "\xc3\xa5sa /\xc3\xb6st/", ""};
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string tree = std::to_string(1 + random() % 3);
    std::string key = std::string(1, "IiSs"[random() % 4]) + std::to_string(random() % (n / 4 + 2));
    std::string name = names[random() % std::size(names)];
    std::string record(REPORT_SORT_RECORD_SIZE, '\0');
    reportFormatSortRecord(record.data(), tree.c_str(), key.c_str(), name.c_str(), random() % (n / 2 + 2));
    out.push_back(record);
  }
  return out;
}

std::string stableSorted(std::vector<std::string> records, SortCompare compare) {
  std::stable_sort(records.begin(), records.end(), [&](const std::string& a, const std::string& b) {
    return compare(a.data(), b.data()) < 0;
  });
  return joined(records);
}

// Records given one at a time, with the report's key: the bytes of a stable sort in memory,
// across block and pass counts, with nothing left behind.
TEST_F(HugeSort, KeyedSortsOfRecordsEqualAStableSortInMemory) {
  constexpr uint16_t kRecord = REPORT_SORT_RECORD_SIZE;
  struct Case {
    size_t records;
    uint32_t perBlock;
    uint32_t fanIn;
  } cases[] = {
      {0, 50, 0}, {1, 50, 0}, {50, 50, 0}, {51, 50, 0},  // one block, a block filled, one more
      {5000, 50, 0},                                      // 100 runs: a pass, then the last
      {3001, 7, 3},                                       // many passes of three
      {2000, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records, " << c.perBlock << " a block, fan-in "
                                    << c.fanIn);
    options.blockLimit = c.perBlock * kRecord;
    options.fanIn = c.fanIn ? c.fanIn : SORT_FAN_IN;
    auto input = trickyRecords(c.records);
    std::string expected = stableSorted(input, sortCompareReportRecords);
    std::string given;
    {
      HugeSorter sorter(dir_ + "/tree.out", kRecord, sortCompareReportRecords, sortKeyReportRecord, options);
      for (const auto& r : input) sorter.add(r.data());
      sorter.finish([&](const char* records, size_t count) { given.append(records, count * kRecord); });
    }
    EXPECT_EQ(given, expected);
    EXPECT_TRUE(files().empty());
  }
}

template <size_t N>
int compareBytes(const void* a, const void* b) {
  return std::memcmp(a, b, N);
}
template <size_t N>
void keyBytes(const void* record, void* key) {
  std::memcpy(key, record, N);
}
// Nine-byte records ordered by their first eight: the ninth shows the order of equal ones.
int compareFirst8(const void* a, const void* b) { return std::memcmp(a, b, 8); }
void keyFirst8(const void* record, void* key) {
  std::memcpy(key, record, 8);
  static_cast<char*>(key)[8] = 0;
}

// Keys shorter than a word and a word and a byte long; blocks whose keys differ in fewer bytes
// than the sort packs, or in none, or in every byte, so that each packed byte and the bytes
// after them decide some pairs.
TEST_F(HugeSort, KeyedSortOfShortAndUniformRecords) {
  struct Case {
    uint16_t size;
    SortCompare compare;
    SortKey key;
    int values;  // distinct values of each key byte
  } cases[] = {{3, compareBytes<3>, keyBytes<3>, 256}, {9, compareFirst8, keyFirst8, 3},
               {9, compareFirst8, keyFirst8, 1},   {20, compareBytes<20>, keyBytes<20>, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "-byte records, " << c.values << " values");
    options.blockLimit = 400 * c.size;
    std::mt19937 random(5);
    std::vector<std::string> input(1000, std::string(c.size, '\0'));
    for (size_t i = 0; i < input.size(); ++i) {
      for (char& b : input[i]) b = static_cast<char>(random() % c.values);
      if (c.size == 9) input[i][8] = static_cast<char>(i);
    }
    std::string got;
    HugeSorter sorter(dir_ + "/x.dat", c.size, c.compare, c.key, options);
    for (const auto& r : input) sorter.add(r.data());
    sorter.finish([&](const char* records, size_t count) { got.append(records, count * c.size); });
    EXPECT_EQ(got, stableSorted(input, c.compare));
  }
}

// The report's key is each byte of the line with A to Z lowered, then the place as it is.
TEST(ReportSortKey, FoldsExactlyTheCapitalsOfTheLine) {
  for (int shift = 0; shift < 256; ++shift) {
    unsigned char record[REPORT_SORT_RECORD_SIZE], key[REPORT_SORT_RECORD_SIZE];
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<unsigned char>(i * 7 + shift);
    sortKeyReportRecord(record, key);
    for (size_t i = 0; i < sizeof record; ++i) {
      unsigned char c = record[i];
      unsigned char want = i < REPORT_LINE_SIZE && c >= 'A' && c <= 'Z' ? c + 32 : c;
      ASSERT_EQ(key[i], want) << "byte " << i << " of value " << int(c);
    }
  }
}

long long gProbeFree = 0;
long long probe(const char*) { return gProbeFree; }

// Room for twice the sort's bytes and the spare goes on quietly; one byte less shows the first
// box and ends the run with the second.
TEST_F(HugeSort, DiskSpaceTestBoundary) {
  long long length = 20 * kSize;
  options.freeSpace = probe;
  gProbeFree = 2 * length + SORT_SPARE_BYTES;
  sortCheckDiskSpace("sub.dat", length, options, &screen);
  EXPECT_TRUE(screen.errors.empty());

  gProbeFree = 2 * length + SORT_SPARE_BYTES - 1;
  EXPECT_EQ(thrownText([&] { sortCheckDiskSpace("sub.dat", length, options, &screen); }),
            "Required: " + std::to_string(gProbeFree + 1) + "\n");
  EXPECT_EQ(screen.errors, std::vector<std::string>{"\aNot enough disk space free. Available:\t\t" +
                                                    std::to_string(gProbeFree) + "\n"});
}

TEST(SiblingPath, KeepsDirectoryAndExtension) {
  EXPECT_EQ(siblingPath("temptree.out", "tempsort"), "tempsort.out");
  EXPECT_EQ(siblingPath("/a/b.c/report", "out"), "/a/b.c/out");
  EXPECT_EQ(siblingPath("/a/tree.out", "temptree"), "/a/temptree.out");
  EXPECT_EQ(siblingPath("x.tar.gz", "out"), "out.gz");
}

}  // namespace
