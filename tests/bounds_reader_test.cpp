// The reader's fixed limits, each tried at, one under and one over its size:
// xrefs of 15 characters, tags of 31, the record buffer, long level numbers
// and long lines. Run under AddressSanitizer in CI, so any write past a
// buffer fails here even where the result looks right.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/reader.h"
#include "support/test_support.h"

using namespace stirpex::core;

namespace {

std::vector<int16_t>& raised = raisedCodes();

const auto count = countRaised;

class ReaderBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    raised.clear();
    recordRaisedCodes(true);
  }
  void TearDown() override {
    if (stream_) std::fclose(stream_);
    recordRaisedCodes(false);
  }
  // Reads the first record of text through a stream over an exact-size copy of it.
  GedNode* read(const std::string& text, int32_t bufferSize, int16_t* status) {
    if (stream_) std::fclose(stream_);
    bytes_.assign(text.begin(), text.end());
    stream_ = fmemopen(bytes_.empty() ? nullptr : bytes_.data(), bytes_.size(), "rb");
    if (!stream_) stream_ = std::tmpfile();
    arena_.reset();
    return readRecord(arena_, stream_, status, bufferSize, recordingReporter());
  }

  stirpex::core::Arena arena_{60000};
  FILE* stream_ = nullptr;
  std::vector<char> bytes_;
};

// Xref of n characters between its "@" signs: the 16th and every further one raise 202.
TEST_F(ReaderBounds, XrefLengthAroundFifteen) {
  struct Row {
    size_t length;
    int errors202;
  };
  for (Row row : {Row{14, 0}, Row{15, 0}, Row{16, 1}, Row{17, 2}, Row{300, 285}}) {
    SCOPED_TRACE(row.length);
    raised.clear();
    std::string xref(row.length, 'X');
    int16_t status = -1;
    GedNode* root = read("0 @" + xref + "@ INDI\n1 NAME A /B/\n0 TRLR\n", 20000, &status);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(count(202), row.errors202);
    EXPECT_EQ(std::string(xrefOf(root)), "@" + xref + "@ INDI");
    EXPECT_STREQ(tagOf(root), "INDI");
    EXPECT_EQ(status, GED_READ_MORE);
  }
}

// Tag of n characters, alone and after an xref: the 32nd and every further one raise 204.
TEST_F(ReaderBounds, TagLengthAroundThirtyOne) {
  struct Row {
    size_t length;
    int errors204;
  };
  for (const char* prefix : {"0 ", "0 @I1@ "}) {
    for (Row row : {Row{30, 0}, Row{31, 0}, Row{32, 1}, Row{33, 2}, Row{290, 259}}) {
      SCOPED_TRACE(std::string(prefix) + std::to_string(row.length));
      raised.clear();
      std::string tag(row.length, 'T');
      int16_t status = -1;
      GedNode* root = read(std::string(prefix) + tag + " value\n0 TRLR\n", 20000, &status);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(count(204), row.errors204);
      EXPECT_EQ(std::string(tagOf(root), row.length), tag);
    }
  }
}

// A record that does not fit its buffer gives 304 and no record; one that fits with
// room to spare is read whole. No size in between may write past the buffer.
TEST_F(ReaderBounds, RecordBufferAroundRecordSize) {
  for (const char* eol : {"\n", "\r\n"}) {
    std::string body = std::string("0 @I1@ INDI") + eol + "1 NAME Anna /Berg/" + eol +
                       "2 GIVN Anna" + eol + "1 SEX F" + eol;
    std::string text = body + "0 TRLR" + eol;
    // Bytes the buffer keeps: every line with one line-end byte, the last one as NUL.
    int32_t kept = 0;
    for (size_t i = 0; i < body.size(); ++i) kept += !(body[i] == '\r' && body[i + 1] == '\n');
    bool seenSuccess = false;
    for (int32_t size = -1; size <= kept + 8; ++size) {
      SCOPED_TRACE(std::to_string(size) + (eol[0] == '\r' ? " crlf" : " lf"));
      raised.clear();
      int16_t status = -1;
      GedNode* root = read(text, size, &status);
      if (size < kept) {
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(count(304), 1);
      }
      if (size >= kept + 2) {
        ASSERT_NE(root, nullptr);
      }
      if (root) {
        seenSuccess = true;
        EXPECT_EQ(status, GED_READ_MORE);
        EXPECT_STREQ(textOf(root), "@I1@ INDI");
        GedNode* sex = nextSiblingOf(firstChildOf(root));
        ASSERT_NE(sex, nullptr);
        EXPECT_STREQ(textOf(sex), "SEX F");
      } else {
        EXPECT_FALSE(seenSuccess) << "a larger buffer failed where a smaller one worked";
      }
    }
  }
}

// A record ending the stream without a line end, in a buffer of exactly its size and up.
TEST_F(ReaderBounds, LastRecordWithoutLineEnd) {
  const std::string text = "0 @N1@ NOTE x";
  for (int32_t size = 1; size <= 20; ++size) {
    SCOPED_TRACE(size);
    int16_t status = -1;
    GedNode* root = read(text, size, &status);
    if (size >= static_cast<int32_t>(text.size()) + 2) {
      ASSERT_NE(root, nullptr);
      EXPECT_STREQ(textOf(root), "@N1@ NOTE x");
      EXPECT_EQ(status, GED_READ_END);
    }
  }
}

// Very long lines and level numbers are held by the buffer or refused, never overrun.
TEST_F(ReaderBounds, LongLinesAndLevelNumbers) {
  struct Row {
    std::string text;
    int32_t buffer;
    int whole;  // 1 read as one record, 0 refused with 304, -1 either
  };
  const std::string note(5000, 'n');
  const std::vector<Row> rows = {
      {"0 @N1@ NOTE " + note + "\n0 TRLR\n", 6666, 1},
      {"0 @N1@ NOTE " + note + "\n0 TRLR\n", 5000, 0},
      {"0 @N1@ NOTE x\n1 CONT " + note + "\n1 CONT " + note + "\n0 TRLR\n", 12000, 1},
      {"0 @N1@ NOTE x\n1 CONT " + note + "\n1 CONT " + note + "\n0 TRLR\n", 6666, 0},
      {std::string(400, '1') + " TAG x\n0 TRLR\n", 6666, -1},
      {"0 " + std::string(6000, '@') + "\n0 TRLR\n", 6666, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 30) + " buffer " + std::to_string(row.buffer));
    raised.clear();
    int16_t status = -1;
    GedNode* root = read(row.text, row.buffer, &status);
    if (row.whole < 0) continue;
    EXPECT_EQ(root != nullptr, row.whole == 1);
    EXPECT_EQ(count(304), row.whole ? 0 : 1);
  }
}

}  // namespace
