/*
 * Checks how a stream of level-numbered lines becomes one tree of nodes per record. lexRecord()
 * copies a record's lines into a buffer and parseRecord() builds the tree from such a buffer;
 * readRecord() goes from stream to tree in one call, and readRecordWhole() does so whatever the
 * record's size. Callers loop while the status is GED_READ_MORE, and the stream must then stand on
 * the next record. Tests feed in-memory or failing streams, compare trees as text, and compare the
 * error codes gathered in one shared list, which has to be cleared before a comparison.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/reader.h"
#include "support/test_support.h"

using namespace stirpex::core;

using namespace std::string_literals;

namespace {

std::vector<int16_t>& raised = raisedCodes();

// A read-only byte stream over a copy of bytes.
class Stream {
 public:
  explicit Stream(std::string bytes) : bytes_(std::move(bytes)) {
    // fmemopen() may refuse a size of 0, so an empty input is an empty temporary file instead.
    file_ = bytes_.empty() ? std::tmpfile() : fmemopen(bytes_.data(), bytes_.size(), "rb");
  }
  ~Stream() { std::fclose(file_); }
  FILE* get() const { return file_; }

 private:
  // The stream reads straight from these bytes without copying them, so they must be declared
  // before file_, to be ready when it is opened, and live until it is closed.
  std::string bytes_;
  FILE* file_;
};

// The tree as "depth text" lines, checking parent links on the way.
void dump(GedNode* node, int depth, std::string& out) {
  // Siblings are walked by the loop and children by recursion, so the lines come out in file
  // order. The depth is counted from the tree, not taken from the level number in the file: a root
  // read from level 12 still prints as 0.
  for (; node; node = node->next_sibling) {
    out += std::to_string(depth) + ' ' + node->text + '\n';
    for (GedNode* c = node->first_child; c; c = c->next_sibling) EXPECT_EQ(c->parent, node);
    dump(node->first_child, depth + 1, out);
  }
}
// The root is printed apart so that siblings of the root, if it had any, are not followed. A null
// root gives "(null)", which differs from the "0 " line of an empty root.
std::string dump(GedNode* root) {
  if (!root) return "(null)";
  std::string out;
  out += "0 " + std::string(root->text) + '\n';
  for (GedNode* c = root->first_child; c; c = c->next_sibling) EXPECT_EQ(c->parent, root);
  dump(root->first_child, 1, out);
  return out;
}

class ReaderTest : public ::testing::Test {
 protected:
  stirpex::core::Arena arena{5000};  // every record a test reads lives here
  void SetUp() override {
    raised.clear();
    recordRaisedCodes(true);
  }
  void TearDown() override { recordRaisedCodes(false); }

  // Reads every record of bytes; each as its dump, followed by its status.
  std::vector<std::string> readAll(const std::string& bytes, int32_t size = 6666) {
    Stream s(bytes);
    std::vector<std::string> out;
    int16_t status = GED_READ_MORE;
    // The cap of 100 ends the loop should the reader go on reporting GED_READ_MORE without moving
    // forward.
    while (status == GED_READ_MORE && out.size() < 100) {
      GedNode* root = readRecord(arena, s.get(), &status, size, recordingReporter());
      out.push_back(dump(root) + "status " + std::to_string(status));
    }
    return out;
  }
};

TEST_F(ReaderTest, RecordsEndBeforeTheNextRecordsFirstLine) {
  auto records = readAll("0 HEAD\n1 CHAR ASCII\n0 @I1@ INDI\n1 NAME Ann /Lee/\n2 GIVN Ann\n"
                         "1 SEX F\n0 TRLR\n");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], "0 HEAD\n1 CHAR ASCII\nstatus 2");
  EXPECT_EQ(records[1], "0 @I1@ INDI\n1 NAME Ann /Lee/\n2 GIVN Ann\n1 SEX F\nstatus 2");
  EXPECT_EQ(records[2], "0 TRLR\nstatus 3");
  EXPECT_TRUE(raised.empty());
}

// The last record must already report the end, so the reader has to look past blank lines and a
// closing Ctrl-Z; otherwise a third, empty record would follow.
TEST_F(ReaderTest, LastRecordWithAndWithoutLineEndEnds) {
  for (const char* tail : {"0 TRLR", "0 TRLR\n", "0 TRLR\r\n", "0 TRLR\r\n\x1a", "0 TRLR\n\n  \n"}) {
    auto records = readAll(std::string("0 HEAD\n") + tail);
    ASSERT_EQ(records.size(), 2u) << tail;
    EXPECT_EQ(records[1], "0 TRLR\nstatus 3");
  }
  EXPECT_TRUE(raised.empty()) << "Ctrl-Z and blank lines at the end pass silently";
}

// An empty stream is told by its status and not by a null root: the caller gets a real node with
// empty text and no children.
TEST_F(ReaderTest, EmptyStreamGivesAnEmptyRootAndNone) {
  for (const char* bytes : {"", "\n\r\n  ", "\x1a"}) {
    Stream s(bytes);
    int16_t status = GED_READ_MORE;
    GedNode* root = readRecord(arena, s.get(), &status, 100, recordingReporter());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->text, "");
    EXPECT_EQ(root->first_child, nullptr);
    EXPECT_EQ(status, GED_READ_NONE);
  }
  EXPECT_TRUE(raised.empty());
}

// A line more than one level deeper than the last kept line is dropped without an error. In the
// first case 3 C follows 1 B and goes, then 2 D is measured against B and stays. In the fourth, 2
// X goes, so 3 Y is still measured against 0 A and goes too, while 1 B is kept.
TEST_F(ReaderTest, LevelJumpsAreDropped) {
  struct Case {
    const char* in;
    const char* tree;
  } cases[] = {
      {"0 A\n1 B\n3 C\n2 D\n", "0 A\n1 B\n2 D\n"},
      {"0 A\n1 B\n3 C\n", "0 A\n1 B\n"},
      {"0 A\n1 B\n3 C\n0 N\n", "0 A\n1 B\n"},
      {"0 A\n2 X\n3 Y\n1 B\n", "0 A\n1 B\n"},
      {"0 A\n1 B\n2 C\n3 D\n1 E\n2 F\n", "0 A\n1 B\n2 C\n3 D\n1 E\n2 F\n"},
  };
  for (const auto& c : cases) {
    Stream s(c.in);
    int16_t status;
    EXPECT_EQ(dump(readRecord(arena, s.get(), &status, 200, recordingReporter())), c.tree) << c.in;
  }
  EXPECT_TRUE(raised.empty());
}

TEST_F(ReaderTest, LineSyntaxVariants) {
  struct Case {
    const char* in;
    const char* text;
    const char* tag;
  } cases[] = {
      {"0INDI\n", "INDI", "INDI"},
      {"0 \t @I1@ \tINDI\n", "@I1@ \tINDI", "INDI"},
      {"  \t0 HEAD\n", "HEAD", "HEAD"},
      {"0 @I1@\n", "@I1@", ""},
      {"0 NOTE text with @ and trailing  \n", "NOTE text with @ and trailing  ", "NOTE text with @ and trailing  "},
      {"00012 DEEP\n", "DEEP", "DEEP"},
  };
  for (const auto& c : cases) {
    Stream s(c.in);
    int16_t status;
    GedNode* root = readRecord(arena, s.get(), &status, 200, recordingReporter());
    ASSERT_NE(root, nullptr) << c.in;
    EXPECT_STREQ(root->text, c.text);
    // tagOf() gives the rest of the line from the tag on, value included, as the NOTE case shows;
    // a line with nothing but an xref gives an empty string. Blanks before the xref are skipped,
    // but those between xref and tag stay in the text.
    EXPECT_STREQ(tagOf(root), c.tag);
  }
  EXPECT_TRUE(raised.empty());
}

TEST_F(ReaderTest, CrLfAndLfFilesGiveTheSameTrees) {
  const std::string lf =
      "0 HEAD\n1 SOUR X\n2 VERS 1\n0 @I1@ INDI\n1 NAME A /B/\n1 FAMS @F1@\n0 @F1@ FAM\n"
      "1 HUSB @I1@\n0 TRLR\n";
  // A lone CR is a line end as well, so the same records are tried in three forms.
  std::string crlf, cr;
  for (char ch : lf) {
    if (ch == '\n') {
      crlf += "\r\n";
      cr += '\r';
    } else {
      crlf += ch;
      cr += ch;
    }
  }
  auto expected = readAll(lf);
  EXPECT_EQ(expected.size(), 4u);
  EXPECT_EQ(readAll(crlf), expected);
  EXPECT_EQ(readAll(cr), expected);
  EXPECT_TRUE(raised.empty());
}

TEST_F(ReaderTest, BufferHoldsLinesWithTheirFirstLineEnd) {
  char buffer[64];
  // Filling with x makes a missing terminator show up as a mismatch.
  std::memset(buffer, 'x', sizeof buffer);
  Stream s("0 @I1@ INDI\r\n1 NAME a\r\n0 TRLR\r\n");
  int16_t status;
  lexRecord(s.get(), buffer, sizeof buffer, &status, recordingReporter());
  EXPECT_EQ(status, GED_READ_MORE);
  const char expected[] = "0 @I1@ INDI\r1 NAME a";  // last line end replaced by NUL
  // sizeof counts the closing NUL, so the comparison covers the terminator too. Of each CR LF pair
  // only the CR is kept in the buffer.
  EXPECT_EQ(std::string(buffer, sizeof expected), std::string(expected, sizeof expected));
  // The first line takes 11 + 2 bytes and the second 8 + 2, which makes 23. Whatever was read of
  // the next record to find this one's end has been given back.
  EXPECT_EQ(std::ftell(s.get()), 23) << "the stream stands on the next record";

  std::memset(buffer, 'x', sizeof buffer);
  lexRecord(s.get(), buffer, sizeof buffer, &status, recordingReporter());
  EXPECT_EQ(status, GED_READ_END);
  // At the end of the stream the line end stays and the NUL follows it, unlike the record before,
  // whose last line end became the NUL.
  EXPECT_EQ(std::string(buffer, 8), std::string("0 TRLR\r\0", 8));
}

// Codes raised while reading bytes as one record.
std::vector<int16_t> codesOf(const std::string& bytes) {
  // Codes are recorded only while the fixture has recording switched on, so this is for use inside
  // ReaderTest. The buffer of 1000 bytes is larger than any input given here, which keeps error
  // 304 out of the result.
  raised.clear();
  stirpex::core::Arena arena(5000);
  Stream s(bytes);
  int16_t status;
  readRecord(arena, s.get(), &status, 1000, recordingReporter());
  return raised;
}

// An xref may have 15 bytes and a tag 31, and each byte beyond raises its code again: 17 bytes in
// an xref give 202 twice. Control and non-ASCII bytes are errors in an xref (201) and a tag (203),
// but not in the value after them. An xref still open when the line or stream ends is 205. Stray
// bytes where a level number should stand are 206 each; NUL bytes there are passed over, and
// Ctrl-Z is an error when more lines follow.
TEST_F(ReaderTest, FieldLimitsAndBadBytes) {
  const std::string x15(15, 'X'), t31(31, 'T');
  using V = std::vector<int16_t>;
  struct Case {
    std::string in;
    V codes;
  } cases[] = {
      {"0 @" + x15 + "@ INDI\n", {}},
      {"0 @" + x15 + "Y@ INDI\n", {202}},
      {"0 @" + x15 + "YZ@ INDI\n", {202, 202}},
      {"0 " + t31 + "\n", {}},
      {"0 " + t31 + "U\n", {204}},
      {"0 @I1@ " + t31 + " v\n", {}},
      {"0 @I1@ " + t31 + "U v\n", {204}},
      {"0 " + t31 + "UV\n", {204, 204}},
      {"0 @I\x01@ INDI\n", {201}},
      {"0 @I\xe9@ INDI\n", {201}},
      {"0 IN\xc4I\n", {203}},
      {"0 INDI caf\xc3\xa9 \x01\n", {}},
      {"0 @I1 INDI\n0 TRLR\n", {205}},
      {"0 @I1", {205}},
      {"0 A\nx1 B\n", {206}},
      {"0 A\n1 B\n\x01\x02", {206, 206}},
      {"0 A\n\0\0001 B\n"s, {}},
      {"\0\x1a 0 A\n"s, {206}},
  };
  for (const auto& c : cases) EXPECT_EQ(codesOf(c.in), c.codes) << c.in;
}

// The codes come in line order: one 204 for the 32nd byte of the tag, then one 202 for the 16th
// byte of the xref.
TEST_F(ReaderTest, TagAndXrefLimitsHoldOnEveryLine) {
  const std::string t32(32, 'T');
  EXPECT_EQ(codesOf("0 @I1@ INDI\n1 " + t32 + " x\n2 @" + std::string(16, 'X') + "@ Y\n"),
            (std::vector<int16_t>{204, 202}));
}

// A record that does not fit yields no partial tree: the result is null, the status GED_READ_FULL,
// and 304 is raised once.
TEST_F(ReaderTest, RecordLargerThanItsBufferIsRefused) {
  Stream s("0 @I1@ INDI\n1 NAME A very long name that does not fit\n0 TRLR\n");
  int16_t status = GED_READ_MORE;
  EXPECT_EQ(readRecord(arena, s.get(), &status, 30, recordingReporter()), nullptr);
  EXPECT_EQ(status, GED_READ_FULL);
  EXPECT_EQ(raised, std::vector<int16_t>{304});
}

// A record of any size is read whole however small the buffer asked for: the same tree as
// with a buffer that fits, each line's errors raised once, the stream at the next record.
TEST_F(ReaderTest, WholeRecordsOfAnySize) {
  const std::string note(1000, 'n');
  struct Case {
    const char* eol;
    int notes;  // CONT lines of 1 KB: 40 and 100 pass the 12,000 bytes of the Record View
                // and 64 KB
  };
  for (Case c : {Case{"\n", 40}, Case{"\r", 40}, Case{"\r\n", 100}, Case{"\n", 0}}) {
    SCOPED_TRACE(std::to_string(c.notes) + (c.eol[0] == '\r' ? " cr" : " lf"));
    std::string eol = c.eol;
    // The xref is one byte too long on purpose. If lines were reported again each time a larger
    // buffer was needed, 202 would appear more than once.
    std::string record = "0 @" + std::string(16, 'I') + "@ INDI" + eol + "1 NAME Ann /Lee/" + eol +
                         "3 DROPPED" + eol + "1 NOTE x" + eol;
    // Each line is 1007 bytes plus its line end, so 40 of them make 40,320 bytes and 100 with CR
    // LF make 100,900. With none, the record is 70 bytes and fits the 100 asked for.
    for (int i = 0; i < c.notes; ++i) record += "2 CONT " + note + eol;
    record += "1 SEX F" + eol;
    Stream s(record + "0 TRLR" + eol);
    raised.clear();
    int16_t status = GED_READ_NONE;
    GedNode* root = readRecordWhole(arena, s.get(), &status, 100, recordingReporter());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(status, GED_READ_MORE);
    EXPECT_EQ(raised, std::vector<int16_t>{202}) << "the 16-byte xref raises once, nothing else";
    std::string tree = dump(root);
    EXPECT_EQ(tree.find("DROPPED"), std::string::npos);
    EXPECT_NE(tree.find("\n1 SEX F\n"), std::string::npos);
    // The four other lines are INDI, NAME, NOTE and SEX; 3 DROPPED jumps from level 1 and is not
    // in the tree.
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), c.notes + 4);
    Stream again(record + "0 TRLR" + eol);
    // Comparing to a plain bool keeps a failure from printing two trees of up to 100 KB.
    EXPECT_TRUE(dump(readRecord(arena, again.get(), &status, int32_t(record.size() + 16), recordingReporter())) == tree)
        << "the tree a buffer that fits gives";
    GedNode* next = readRecordWhole(arena, s.get(), &status, 100, recordingReporter());
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->text, "TRLR");
    EXPECT_EQ(status, GED_READ_END);
  }
}

TEST_F(ReaderTest, NoBufferIsRefused) {
  Stream s("0 HEAD\n");
  int16_t status = GED_READ_MORE;
  for (int32_t size : {0, -5}) {
    status = GED_READ_MORE;
    EXPECT_EQ(readRecord(arena, s.get(), &status, size, recordingReporter()), nullptr);
    EXPECT_EQ(status, GED_READ_FULL) << "a caller looping while MORE stops";
  }
  EXPECT_EQ(raised, (std::vector<int16_t>{304, 304}));
  // Set back to GED_READ_MORE so that GED_READ_FULL can only come from the call with the null
  // buffer.
  status = GED_READ_MORE;
  lexRecord(s.get(), nullptr, 10, &status, recordingReporter());
  EXPECT_EQ(status, GED_READ_FULL);
}

// Every buffer size from 1 up: either the whole record or FULL, never a byte
// written outside the buffer (an exact-size heap buffer, so the sanitizer sees it).
TEST_F(ReaderTest, EveryBufferSizeStaysInsideTheBuffer) {
  const std::string inputs[] = {
      "0 @I1@ INDI\r\n1 NAME Ann\r\n2 GIVN A\r\n0 TRLR\r\n",
      "0 @I1@  \t INDI\n1   NAME\n3 DROP\n1 @X@\n0 T",
      "0 @I123",
      "12 A\n13 B\n14",
  };
  for (const auto& in : inputs) {
    std::string whole;
    {
      Stream s(in);
      int16_t status;
      whole = dump(readRecord(arena, s.get(), &status, 1000, recordingReporter()));
    }
    // Once a size fits, every larger one must fit too; FULL after a fit would mean the space
    // needed is not computed the same way each time.
    bool fitted = false;
    for (int32_t size = 1; size <= static_cast<int32_t>(in.size()) + 2; ++size) {
      Stream s(in);
      char* buffer = static_cast<char*>(std::malloc(size));
      int16_t status = GED_READ_MORE;
      lexRecord(s.get(), buffer, size, &status, recordingReporter());
      // The buffer must hold a terminated string even when the record was refused, down to a size
      // of 1, where only the NUL has room.
      EXPECT_NE(std::memchr(buffer, '\0', size), nullptr) << "terminated, size " << size;
      if (status == GED_READ_FULL) {
        EXPECT_FALSE(fitted) << "a larger buffer no longer fits, size " << size;
      } else {
        fitted = true;
        EXPECT_EQ(dump(parseRecord(arena, buffer)), whole) << in << " size " << size;
      }
      std::free(buffer);
    }
    EXPECT_TRUE(fitted) << in;
  }
}

// In a signed 16-bit number 99999 would become -31073, and level 0 would then look deeper than the
// root and not start a record. The first two records also show that a record ends at a line of its
// root's own level, whatever that level is.
TEST_F(ReaderTest, LevelsBeyondSixteenBitsDoNotWrap) {
  auto records = readAll("99999 A\n99999 B\n0 C\n");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], "0 A\nstatus 2");
  EXPECT_EQ(records[2], "0 C\nstatus 3");
}

// Here a jump makes the whole parse fail with null, whereas reading from a stream drops such lines
// before they get this far. In the last buffer the root is at level 1, so 1 C is no child of it
// and ends the tree.
TEST_F(ReaderTest, ParseRefusesJumpsInAHandMadeBuffer) {
  char ok[] = "0 A\n1 B\n2 C\n1 D";
  EXPECT_EQ(dump(parseRecord(arena, ok)), "0 A\n1 B\n2 C\n1 D\n");
  char jump[] = "0 A\n2 B";
  EXPECT_EQ(parseRecord(arena, jump), nullptr);
  char sub[] = "1 A\n2 B\n1 C";
  EXPECT_EQ(dump(parseRecord(arena, sub)), "0 A\n1 B\n");
}

// A stream that yields bytes, then fails every read; seeking fails when not seekable.
struct FailingSource {
  std::string bytes;
  size_t at = 0;
  bool seekable;
};

// The stream keeps only a pointer to source, so source must outlive it. The lambdas capture
// nothing, which lets them serve as the C callbacks fopencookie() takes.
FILE* failingStream(FailingSource* source) {
  cookie_io_functions_t io{};
  io.read = [](void* c, char* buf, size_t n) -> ssize_t {
    auto* s = static_cast<FailingSource*>(c);
    // -1 reports a failed read; 0 would be an ordinary end of file and the reader would just
    // finish the record.
    if (s->at >= s->bytes.size()) return -1;
    size_t k = std::min(n, s->bytes.size() - s->at);
    std::memcpy(buf, s->bytes.data() + s->at, k);
    s->at += k;
    return static_cast<ssize_t>(k);
  };
  // Without a seek callback, positioning the stream fails, as it does on a pipe.
  if (source->seekable)
    io.seek = [](void* c, off64_t* pos, int whence) -> int {
      auto* s = static_cast<FailingSource*>(c);
      // Only absolute positions are served; for these *pos already holds the resulting offset that
      // the callback has to report.
      if (whence != SEEK_SET) return -1;
      s->at = static_cast<size_t>(*pos);
      return 0;
    };
  return fopencookie(source, "rb", io);
}

// A read that fails is a fatal IO error, with the number of where it was seen.
TEST_F(ReaderTest, ReadErrorsAreFatalIoErrors) {
  struct Case {
    const char* bytes;
    int16_t code;
  };
  // The code depends on where the read fails: inside the tag of the second line it is 107, before
  // the first byte 101.
  for (const Case& c : {Case{"0 HEAD\n1 NA", 107}, Case{"", 101}}) {
    FailingSource source{c.bytes, 0, true};
    FILE* f = failingStream(&source);
    int16_t status = GED_READ_MORE;
    EXPECT_EQ(raisedBy([&] { readRecord(arena, f, &status, 100, recordingReporter()); }), c.code) << c.bytes;
    std::fclose(f);
  }
}

// The reader learns that the record is over only by reading into 0 C, and must then go back to
// that line's start. When it cannot, the next record would be lost, which is 108.
TEST_F(ReaderTest, UnseekableStreamReportsTheLostNextRecord) {
  FailingSource pipe{"0 A\n1 B\n0 C\n", 0, false};
  FILE* f = failingStream(&pipe);
  int16_t status = GED_READ_MORE;
  EXPECT_EQ(raisedBy([&] { readRecord(arena, f, &status, 100, recordingReporter()); }), 108);
  std::fclose(f);
}

// Reads a whole file record by record: one record per level-0 line, and no error.
// One arena, reset after each record, serves them all.
void expectRecordByRecord(const std::string& path) {
  SCOPED_TRACE(path);
  stirpex::core::Arena arena(5000);
  std::ifstream in(path, std::ios::binary);
  // A failed ASSERT leaves only this helper, so the caller still goes on to its next file.
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string bytes = text.str();
  // The search below needs a line end before the 0, so a record on the very first line is counted
  // apart.
  size_t zeros = bytes.rfind("0 ", 0) == 0 ? 1 : 0;
  for (size_t p = bytes.find("\n0 "); p != std::string::npos; p = bytes.find("\n0 ", p + 1)) ++zeros;
  Stream s(bytes);
  int16_t status = GED_READ_MORE;
  size_t count = 0;
  raised.clear();
  while (status == GED_READ_MORE) {
    GedNode* root = readRecord(arena, s.get(), &status, 20000, recordingReporter());
    ASSERT_NE(root, nullptr);
    ++count;
    // The reset gives up the nodes of this record, so root must not be used after it.
    arena.reset();
  }
  EXPECT_EQ(status, GED_READ_END);
  EXPECT_EQ(count, zeros);
  EXPECT_TRUE(raised.empty());
}

// Our fixtures of what real exports have, and a generated file in both line ends.
TEST_F(ReaderTest, ExportsAndGeneratedFilesReadRecordByRecord) {
  for (const char* name : {"lf_utf8.ged", "fam_first.ged"})
    expectRecordByRecord(std::string(STIRPEX_TEST_FIXTURES) + "/exports/" + name);
  ScratchDir dir("reader_test_");
  // The same generator options with either line end, so both forms must give as many records as
  // they have level-0 lines.
  for (const char* eol : {"crlf", "lf"}) {
    ASSERT_TRUE(generateGedcom(std::string("--individuals 400 --trees 3 --eol ") + eol, "gen.ged"));
    expectRecordByRecord("gen.ged");
  }
}

TEST_F(ReaderTest, SharedSampleFilesReadRecordByRecord) {
  std::string dir = sharedPath("testdata");
  // Without the shared files the test is reported as skipped, not passed.
  if (dir.empty()) GTEST_SKIP() << kNoShared;
  for (const char* name : {"gramps_sample.ged", "gramps_data.ged", "lifelines_ti.ged"})
    expectRecordByRecord(dir + "/" + name);
}

}  // namespace
