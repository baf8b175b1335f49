// The line store of the file viewer: the sparse layout, paging by blocks, the
// scan in steps, start offsets (64-bit too), limits and line cuts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/reporter.h"
#include "support/line_cases.h"
#include "toolkit/VFileLines.h"
#include "trees/report_format.h"

using namespace stirpex::toolkit;

namespace {

// Records the messages the store shows instead of drawing boxes.
class RecordingReporter : public stirpex::core::Reporter {
 public:
  std::vector<std::string> errors;
  void error(const std::string& text) override { errors.push_back(text); }
  void notice(const std::string& text) override { errors.push_back(text); }

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

constexpr uint32_t kBlock = VLineIndex::kBlockLines;

class FileLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vfilelinesXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
  }
  void TearDown() override {
    std::remove(path_.c_str());
  }
  void write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  // A report-like file of n numbered lines of varying length, CR LF ended; the lines, and
  // where each starts.
  std::vector<std::string> writeNumbered(int n, std::vector<uint64_t>* starts = nullptr) {
    std::vector<std::string> lines;
    std::string out;
    for (int i = 0; i < n; ++i) {
      std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 70), 'x');
      if (starts) starts->push_back(out.size());
      lines.push_back(line);
      out += line + "\r\n";
    }
    write(out);
    return lines;
  }
  std::string path_;
  RecordingReporter screen_;
};

TEST_F(FileLinesTest, JumpToTheLastLineReadsOnlyTheLastBlockAndHoldsFewLines) {
  std::vector<std::string> expected = writeNumbered(20000);
  VFileLines lines(path_.c_str(), 0, screen_);
  ASSERT_TRUE(lines.valid());
  ASSERT_EQ(lines.count(true), 20000u);
  EXPECT_EQ(lines.blockLoads(), 0u);  // opening draws nothing yet
  EXPECT_EQ(lines.at(0), expected[0]);
  EXPECT_EQ(lines.at(19999), expected[19999]);
  EXPECT_EQ(lines.blockLoads(), 2u);
  EXPECT_EQ(lines.at(25000), expected[19999]);  // beyond the end: the last line
  EXPECT_FALSE(lines.has(20000));
  EXPECT_TRUE(lines.has(19999));
  // Going back and forth over every block holds no more than a few blocks of lines.
  for (uint32_t i = 0; i < 20000; i += 97) ASSERT_EQ(lines.at(i), expected[i]) << i;
  EXPECT_LE(lines.count(false), VFileLines::kHeldBlocks * kBlock);
  EXPECT_TRUE(screen_.errors.empty());
}

TEST_F(FileLinesTest, AReportOf300000LinesPagesFromItsFirstToItsLastLine) {
  // Made as the list of trees is: the heading, then one line of 66 bytes per record.
  std::vector<std::string> expected{stirpex::trees::reportHeading()};
  std::string content = expected[0];
  for (int i = 1; i <= 300000; ++i) {
    std::string name = "Person" + std::to_string(i) + " /Fam\xC3\xBCly" + std::to_string(i % 977) + "/";
    std::string line = stirpex::trees::reportLine(std::to_string(1 + i / 5000).c_str(), ("I" + std::to_string(i)).c_str(),
                                           name.c_str());
    line.erase(line.size() - 2, 1);  // the report holds its lines with LF alone
    content += line;
    expected.push_back(line);
  }
  for (std::string& line : expected) line.resize(line.find_first_of("\r\n"));
  write(content);
  VFileLines lines(path_.c_str(), 0, screen_);
  ASSERT_TRUE(lines.valid());
  EXPECT_FALSE(lines.scanned());  // about 20 MB: only its start is scanned on opening
  EXPECT_EQ(lines.at(0), expected[0]);
  // Page by page, as PgDn moves a window of 12 rows, to the last line.
  constexpr uint32_t kRows = 12;
  uint32_t top = 0;
  for (; lines.has(top); top += kRows - 1)
    for (uint32_t r = 0; r < kRows && lines.has(top + r); ++r) ASSERT_EQ(lines.at(top + r), expected[top + r]);
  EXPECT_TRUE(lines.scanned());
  EXPECT_EQ(lines.count(true), expected.size());
  EXPECT_EQ(lines.at(lines.count(true) - 1), expected.back());
}

TEST_F(FileLinesTest, OpeningScansOnlyTheStartAndTheRestIsScannedInSteps) {
  // About 8 MB, twice what opening scans.
  std::vector<std::string> expected = writeNumbered(200000);
  VFileLines lines(path_.c_str(), 0, screen_);
  ASSERT_TRUE(lines.valid());
  EXPECT_FALSE(lines.scanned());
  const uint32_t guess = lines.estimatedCount();
  EXPECT_GT(guess, 150000u);  // projected from the part scanned
  EXPECT_LT(guess, 250000u);
  EXPECT_EQ(lines.at(5), expected[5]);
  int steps = 0;
  while (lines.scanFor(std::chrono::milliseconds{0})) ++steps;
  EXPECT_GT(steps, 2);  // each step reads a bounded piece of the file
  EXPECT_TRUE(lines.scanned());
  EXPECT_EQ(lines.estimatedCount(), 200000u);
  EXPECT_EQ(lines.at(199999), expected[199999]);
}

TEST_F(FileLinesTest, StartOffsetSelectsTheTopLine) {
  std::vector<uint64_t> starts;
  std::vector<std::string> expected = writeNumbered(200000, &starts);
  struct Case {
    uint64_t offset;
    uint32_t top;
  };
  const uint64_t end = starts.back() + expected.back().size() + 2;
  for (Case c : {Case{starts[2500], 2500}, Case{starts[2500] + 3, 2501},
                 // far beyond what opening scans, and on a block's first line
                 Case{starts[190000], 190000}, Case{starts[kBlock * 300], kBlock * 300},
                 Case{starts[kBlock * 300] - 1, kBlock * 300}, Case{starts[199999] + 1, 199999},
                 Case{end + 100, 199999}}) {
    VFileLines lines(path_.c_str(), c.offset, screen_);
    EXPECT_EQ(lines.topLine, c.top) << c.offset;
    EXPECT_EQ(lines.at(lines.topLine), expected[c.top]) << c.offset;
    EXPECT_EQ(lines.at(c.top > 0 ? c.top - 1 : 0), expected[c.top > 0 ? c.top - 1 : 0]);
  }
  EXPECT_TRUE(screen_.errors.empty());
}

TEST_F(FileLinesTest, AFarStartOffsetShowsItsLinesAtOnceAndTheirNumbersBecomeExact) {
  // About 45 MB: far more than opening scans.
  std::vector<uint64_t> starts;
  std::vector<std::string> expected = writeNumbered(1000000, &starts);
  const uint32_t record = 900000;
  VFileLines lines(path_.c_str(), starts[record], screen_);
  ASSERT_TRUE(lines.valid());
  ASSERT_TRUE(lines.provisional());
  const uint32_t top = lines.topLine;  // an estimate
  EXPECT_NEAR(double(top), double(record), 20000.0);
  EXPECT_EQ(lines.provisionalFrom(), top - VFileLines::kLinesBefore);
  // The record's lines, a few before it and many after it, without the scan having come there.
  for (int d : {0, 1, -1, -255, -256, 5000, 99999})
    EXPECT_EQ(lines.at(top + static_cast<uint32_t>(d)), expected[record + static_cast<uint32_t>(d)]) << d;
  EXPECT_FALSE(lines.has(top + 100000));
  EXPECT_EQ(lines.at(top + 200000), expected.back());  // beyond the end: the last line
  EXPECT_EQ(lines.at(10), expected[10]);               // the start keeps its exact numbers
  EXPECT_EQ(lines.takeShift(), 0);
  EXPECT_TRUE(lines.provisional());
  // The scan comes by: the numbers are exact, moved by the estimate's error.
  while (lines.scanFor(std::chrono::milliseconds{0})) {
  }
  EXPECT_FALSE(lines.provisional());
  EXPECT_EQ(int64_t{top} + lines.takeShift(), int64_t{record});
  EXPECT_EQ(lines.at(record), expected[record]);
  EXPECT_EQ(lines.count(true), 1000000u);

  // Asked for a line before the far part that has no number yet, the store makes them exact.
  VFileLines second(path_.c_str(), starts[record], screen_);
  EXPECT_FALSE(second.provisional());  // the first store's scan is shared: exact at once
  EXPECT_EQ(second.topLine, record);
}

TEST_F(FileLinesTest, LinesBeforeAFarPartHaveTheirNumbersMadeExactWhenAskedFor) {
  std::vector<uint64_t> starts;
  std::vector<std::string> expected = writeNumbered(1000000, &starts);
  struct Case {
    uint32_t record;
    int64_t asked;  // from the far part's first line
  };
  for (Case c : {Case{700000, -1}, Case{999999, -40}}) {
    std::remove(path_.c_str());  // a new file each time, so no scan is shared
    writeNumbered(1000000);
    VFileLines lines(path_.c_str(), starts[c.record], screen_);
    ASSERT_TRUE(lines.provisional()) << c.record;
    EXPECT_EQ(lines.at(lines.topLine), expected[c.record]);
    const int64_t first = lines.provisionalFrom();
    EXPECT_TRUE(lines.has(static_cast<uint32_t>(first + c.asked)));
    EXPECT_FALSE(lines.provisional());
    const int64_t exactFirst = first + lines.takeShift();
    EXPECT_EQ(exactFirst, int64_t{c.record} - VFileLines::kLinesBefore);
    EXPECT_EQ(lines.at(static_cast<uint32_t>(exactFirst + c.asked)),
              expected[static_cast<size_t>(exactFirst + c.asked)]);
  }
}

TEST_F(FileLinesTest, OffsetsBeyondFourGigabytes) {
  // A sparse file: lines, a hole of zero bytes past 4 GiB (taken as lines of 999 zero
  // bytes, which show empty), 300 lines, the record.
  const std::string head = "0 HEAD\n1 CHAR UTF-8\n";
  std::string before;
  for (int i = 0; i < 300; ++i) before += "yyyyyyyyy\n";
  const std::string tail = "0 @I1@ INDI\n1 NAME Far /Away/\n0 TRLR\n";
  const uint64_t at = (uint64_t{9} << 29) + 5;  // 4.5 GiB and a bit
  {
    int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, before.data(), before.size(), static_cast<off_t>(at - before.size())),
              static_cast<ssize_t>(before.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(at)), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  VFileLines lines(path_.c_str(), at, screen_);
  ASSERT_TRUE(lines.valid());
  ASSERT_TRUE(lines.provisional());  // read from a little before the record, at once
  const uint32_t top = lines.topLine;
  EXPECT_EQ(lines.at(top), "0 @I1@ INDI");
  EXPECT_EQ(lines.at(top + 1), "1 NAME Far /Away/");
  EXPECT_EQ(lines.at(top - 1), "yyyyyyyyy");
  EXPECT_EQ(lines.at(1), "1 CHAR UTF-8");
  // Made exact: the hole counts one line for every 999 bytes; its rest runs into the first "y" line.
  const uint64_t hole = at - before.size() - head.size();
  const uint64_t rest = hole % VLineIndex::kLineChars + 9;
  const uint64_t record = 2 + hole / VLineIndex::kLineChars + (rest + VLineIndex::kLineChars - 1) / VLineIndex::kLineChars + 299;
  EXPECT_EQ(lines.count(true), record + 3);
  EXPECT_EQ(int64_t{top} + lines.takeShift(), static_cast<int64_t>(record));
  EXPECT_EQ(lines.lineOfOffset(at), record);
  EXPECT_EQ(lines.at(static_cast<uint32_t>(record) + 2), "0 TRLR");
}

TEST_F(FileLinesTest, LineLimit) {
  struct Case {
    int lines;
    bool valid;
  };
  for (Case c : {Case{3000, true}, Case{3001, false}}) {
    screen_.errors.clear();
    std::string content;
    for (int i = 0; i < c.lines; ++i) content += "x\n";
    write(content);
    VFileLines lines(path_.c_str(), 0, screen_, 3000);
    EXPECT_EQ(lines.valid(), c.valid) << c.lines;
    EXPECT_EQ(lines.count(true), 3000u);  // what can be shown is shown
    if (c.valid)
      EXPECT_TRUE(screen_.errors.empty());
    else
      EXPECT_EQ(screen_.errors, std::vector<std::string>{"Too many lines in file "});
  }
}

TEST_F(FileLinesTest, ControlCharactersAreCut) {
  write("0 HEAD\r\n1 NOTE before\x1a after\n\x1a\n\nlast line without newline");
  VFileLines lines(path_.c_str(), 0, screen_);
  ASSERT_EQ(lines.count(true), 5u);
  EXPECT_EQ(lines.at(0), "0 HEAD");
  EXPECT_EQ(lines.at(1), "1 NOTE before");
  EXPECT_EQ(lines.at(2), "");
  EXPECT_EQ(lines.at(3), "");
  EXPECT_EQ(lines.at(4), "last line without newline");
}

TEST_F(FileLinesTest, OverlongLinesAreSplitTheSameWayByScanAndLoader) {
  std::string content;
  std::vector<std::string> expected;
  std::mt19937 random{7};
  for (int i = 0; i < 3000; ++i) {
    content += "short " + std::to_string(i) + "\n";
    expected.push_back("short " + std::to_string(i));
    if (i % 50 == 7) {
      const char c = static_cast<char>('a' + i % 26);
      content += std::string(2500, c) + "\n";  // 999 + 999 + 502
      expected.insert(expected.end(), {std::string(999, c), std::string(999, c), std::string(502, c)});
    }
    if (i % 50 == 30) {
      content += std::string(999, '=') + "\n" + std::string(1998, '-') + "\n";  // a newline after a full piece is its own
      expected.insert(expected.end(), {std::string(999, '='), std::string(999, '-'), std::string(999, '-')});
    }
  }
  write(content);
  VFileLines lines(path_.c_str(), 0, screen_);
  ASSERT_TRUE(lines.valid());
  ASSERT_EQ(lines.count(true), expected.size());
  for (uint32_t i = static_cast<uint32_t>(expected.size()); i-- > 0;) ASSERT_EQ(lines.at(i), expected[i]) << i;
  for (int n = 0; n < 2000; ++n) {
    const uint32_t i = random() % expected.size();
    ASSERT_EQ(lines.at(i), expected[i]) << i;
  }
}

// The viewer's lines end at LF alone: a GEDCOM file of LF or CR LF lines shows the lines
// the engine reads (each cut at its CR), and one of CR-only lines is one text line.
TEST_F(FileLinesTest, EveryFormOfGedcomLineShowsAsTheEngineReadsIt) {
  for (const line_cases::LineCase& c : line_cases::lineCases()) {
    SCOPED_TRACE(c.name);
    line_cases::LineFile f = line_cases::lineFile(c);
    std::vector<std::string> expected;
    for (const std::string& line : f.lines) expected.push_back(line.substr(0, line.find_first_of("\r\n")));
    if (std::string(c.eol) == "\r") expected.resize(1);
    write(f.bytes);
    VFileLines lines(path_.c_str(), 0, screen_);
    ASSERT_TRUE(lines.valid());
    ASSERT_EQ(lines.count(true), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines.at(i), expected[i]) << i;
  }
}

TEST_F(FileLinesTest, EmptyAndMissingFiles) {
  write("");
  VFileLines empty(path_.c_str(), 0, screen_);
  EXPECT_TRUE(empty.valid());
  EXPECT_EQ(empty.count(true), 0u);
  EXPECT_FALSE(empty.has(0));
  EXPECT_EQ(empty.at(0), "");
  EXPECT_TRUE(screen_.errors.empty());

  VFileLines missing("/nonexistent/dir/tree.out", 0, screen_);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.count(true), 0u);
  EXPECT_EQ(screen_.errors, std::vector<std::string>{"Invalid drive or directory"});
}

TEST_F(FileLinesTest, ViewsOfAnUnchangedFileShareTheScanAndARewrittenFileIsReadAnew) {
  std::vector<std::string> expected = writeNumbered(200000);
  VFileLines first(path_.c_str(), 0, screen_);
  EXPECT_FALSE(first.scanned());
  EXPECT_EQ(first.count(true), 200000u);
  VFileLines second(path_.c_str(), 0, screen_);
  EXPECT_TRUE(second.scanned());  // the first one's scan serves
  EXPECT_EQ(second.at(123456), expected[123456]);
  EXPECT_FALSE(first.changedOnDisk());

  write("new content\nof two lines\n");
  EXPECT_TRUE(first.changedOnDisk());
  VFileLines third(path_.c_str(), 0, screen_);
  EXPECT_EQ(third.count(true), 2u);
  EXPECT_EQ(third.at(1), "of two lines");
}

}  // namespace
