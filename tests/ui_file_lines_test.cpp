// The line store of the file viewer: paging by blocks, limits and line cuts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/screen.h"
#include "toolkit/VFileLines.h"

namespace {

// Records the messages the store shows instead of drawing boxes.
class RecordingScreen : public GedScreen {
 public:
  std::vector<std::string> errors;
  void errorMessage(const char* text, bool) override { errors.emplace_back(text); }
  void notice(const char* text) override { errors.emplace_back(text); }
  std::unique_ptr<GedStatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

class FileLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vfilelinesXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    ged_set_screen(&screen_);
  }
  void TearDown() override {
    ged_set_screen(nullptr);
    std::remove(path_.c_str());
  }
  void write(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  // A report-like file: lines of varying length, numbered.
  std::vector<std::string> writeNumbered(int n) {
    std::vector<std::string> lines;
    std::ostringstream out;
    for (int i = 0; i < n; ++i) {
      std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 70), 'x');
      lines.push_back(line);
      out << line << "\r\n";
    }
    write(out.str());
    return lines;
  }
  std::string path_;
  RecordingScreen screen_;
};

TEST_F(FileLinesTest, JumpToLastLineReadsOnlyTheLastBlock) {
  std::vector<std::string> expected = writeNumbered(5000);
  VFileLines lines(200, path_.c_str(), 1000, 0);
  ASSERT_TRUE(lines.valid());
  ASSERT_EQ(lines.count(true), 5000u);
  ASSERT_GT(lines.blockIndex().size(), 50u);
  EXPECT_EQ(lines.blockLoads(), 1u);
  EXPECT_EQ(lines.at(4999), expected[4999]);
  EXPECT_EQ(lines.blockLoads(), 2u);
  EXPECT_EQ(lines.currentBlock(), lines.blockIndex().size() - 1);
  EXPECT_LE(lines.count(false), 60u);  // one block of lines, not the file
  EXPECT_EQ(lines.at(7000), expected[4999]);  // beyond the end: the last line
}

TEST_F(FileLinesTest, EveryLineMatchesAPlainReadingBothWays) {
  std::vector<std::string> expected = writeNumbered(3000);
  VFileLines lines(200, path_.c_str(), 1000, 0);
  for (uint32_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines.at(i), expected[i]) << "line " << i;
  for (uint32_t i = static_cast<uint32_t>(expected.size()); i-- > 0;)
    ASSERT_EQ(lines.at(i), expected[i]) << "line " << i;
  EXPECT_TRUE(screen_.errors.empty());
}

TEST_F(FileLinesTest, LargerRequestedBlocksAreKept) {
  std::vector<std::string> expected = writeNumbered(2000);
  VFileLines lines(200, path_.c_str(), 5000, 0);
  for (uint32_t i : {1999u, 0u, 1000u, 1001u, 57u}) EXPECT_EQ(lines.at(i), expected[i]);
  EXPECT_LT(lines.blockIndex().size(), 40u);
}

TEST_F(FileLinesTest, LineLimit) {
  struct Case {
    int lines;
    bool valid;
  };
  for (Case c : {Case{32765, true}, Case{32766, false}}) {
    screen_.errors.clear();
    std::string content;
    for (int i = 0; i < c.lines; ++i) content += "x\n";
    write(content);
    VFileLines lines(200, path_.c_str(), 1000, 0);
    EXPECT_EQ(lines.valid(), c.valid) << c.lines;
    EXPECT_EQ(lines.count(true), static_cast<uint32_t>(c.lines));
    if (c.valid)
      EXPECT_TRUE(screen_.errors.empty());
    else
      EXPECT_EQ(screen_.errors, std::vector<std::string>{"Too many lines in file "});
  }
}

TEST_F(FileLinesTest, ControlCharactersAreCut) {
  write("0 HEAD\r\n1 NOTE before\x1a after\n\x1a\nlast line without newline");
  VFileLines lines(200, path_.c_str(), 1000, 0);
  ASSERT_EQ(lines.count(true), 4u);
  EXPECT_EQ(lines.at(0), "0 HEAD");
  EXPECT_EQ(lines.at(1), "1 NOTE before");
  EXPECT_EQ(lines.at(2), "");
  EXPECT_EQ(lines.at(3), "last line without newline");
}

TEST_F(FileLinesTest, OverlongLinesAreSplitTheSameWayByScanAndLoader) {
  std::string content;
  for (int i = 0; i < 400; ++i) {
    content += "short " + std::to_string(i) + "\n";
    if (i % 50 == 7) content += std::string(2500, static_cast<char>('a' + i % 26)) + "\n";
  }
  write(content);
  VFileLines lines(200, path_.c_str(), 1000, 0);
  ASSERT_TRUE(lines.valid());
  // Each 2500-character line counts as three: 999 + 999 + 502.
  EXPECT_EQ(lines.count(true), 400u + 8u * 3u);
  std::vector<std::string> forward;
  for (uint32_t i = 0; i < lines.count(true); ++i) forward.push_back(lines.at(i));
  for (uint32_t i = lines.count(true); i-- > 0;) ASSERT_EQ(lines.at(i), forward[i]) << i;
  EXPECT_EQ(forward[8], std::string(999, 'h'));
  EXPECT_EQ(forward[10], std::string(502, 'h'));
  EXPECT_EQ(forward[11], "short 8");
}

TEST_F(FileLinesTest, EmptyAndMissingFiles) {
  write("");
  VFileLines empty(200, path_.c_str(), 1000, 0);
  EXPECT_TRUE(empty.valid());
  EXPECT_EQ(empty.count(true), 0u);
  EXPECT_EQ(empty.at(0), "");
  EXPECT_TRUE(screen_.errors.empty());

  VFileLines missing(200, "/nonexistent/dir/tree.out", 1000, 0);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.count(true), 0u);
  EXPECT_EQ(screen_.errors, std::vector<std::string>{"Invalid drive or directory"});
}

TEST_F(FileLinesTest, StartOffsetSelectsTopLineAndItsBlock) {
  std::vector<std::string> expected = writeNumbered(4000);
  uint32_t offset = 0;
  for (int i = 0; i < 2500; ++i) offset += static_cast<uint32_t>(expected[static_cast<size_t>(i)].size() + 2);
  VFileLines atStart(200, path_.c_str(), 1000, offset);
  EXPECT_EQ(atStart.topLine, 2500u);
  EXPECT_EQ(atStart.at(2500), expected[2500]);
  EXPECT_EQ(atStart.blockLoads(), 1u);  // the block of the top line came first

  VFileLines midLine(200, path_.c_str(), 1000, offset + 3);
  EXPECT_EQ(midLine.topLine, 2501u);
  EXPECT_EQ(midLine.at(0), expected[0]);
}

}  // namespace
