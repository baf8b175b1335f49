// The line scanner: its line-end searches against a plain scan, the cut of lines into
// pieces under each reader's rule, and the readers of GEDCOM lines (the index build, the
// record reader behind a fetch, the tree input) reading every form of line alike.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/arena.h"
#include "core/line_scan.h"
#include "core/node.h"
#include "index/ged_file.h"
#include "support/line_cases.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees_test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::trees;

using stirpex::core::cutLine;
using stirpex::core::LineRule;
using stirpex::core::LineSpan;

namespace {

size_t plainScan(const std::string& s, size_t from) {
  size_t i = from;
  while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
  return i;
}

TEST(LineScan, BothSearchesFindTheFirstCrOrLf) {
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
      stirpex::core::LineEnds ends;
      ends.reset(s.data(), s.size());
      for (size_t from = 0; from <= size; ++from) {
        ASSERT_EQ(stirpex::core::findLineEnd(s.data() + from, size - from) + from, plainScan(s, from)) << from;
        ASSERT_EQ(ends.next(from), plainScan(s, from)) << from;
      }
      // Asked out of order, and past the end.
      for (size_t from = size + 1; from-- > 0;) ASSERT_EQ(ends.next(from), plainScan(s, from)) << from;
      EXPECT_EQ(ends.next(size + 70), size);
    }
  }
}

// A rule of small pieces, so that the edges are short to write: GEDCOM ends, 4 bytes with
// the end; and text lines: LF alone, 4 characters and a newline right after them.
constexpr LineRule kGedcom{true, 4, 4};
constexpr LineRule kText{false, 4, 5};

TEST(LineScan, LinesAreCutAtTheirEndOrIntoPiecesAsTheRuleSays) {
  const struct {
    const char* bytes;
    bool eof;
    const LineRule& rule;
    LineSpan span;
  } cases[] = {
      {"ab\nc", false, kGedcom, {2, 3}},
      {"ab\r\nc", false, kGedcom, {2, 4}},
      {"ab\rc", false, kGedcom, {2, 3}},      // a CR alone
      {"ab\r", false, kGedcom, {0, 0}},       // the next byte tells whether an LF follows
      {"ab\r", true, kGedcom, {2, 3}},
      {"abc\r\n", false, kGedcom, {3, 4}},    // the LF does not fit: the next piece's
      {"abcd\n", false, kGedcom, {4, 4}},     // a piece; its end is the next piece's
      {"abcdef", false, kGedcom, {4, 4}},
      {"abc", false, kGedcom, {0, 0}},        // a short line waits for its end
      {"abc", true, kGedcom, {3, 3}},         // the last line without an end
      {"\n", false, kGedcom, {0, 1}},         // an empty line
      {"\r\n", false, kGedcom, {0, 2}},
      {"", true, kGedcom, {0, 0}},
      {"ab\rc\n", false, kText, {4, 5}},      // a CR is no end of a text line
      {"abcd\nx", false, kText, {4, 5}},      // a newline right after a full piece is its own
      {"abcdef", false, kText, {4, 4}},
      {"abcd", false, kText, {0, 0}},         // a full piece waits for the byte after it
      {"abcd", true, kText, {4, 4}},
  };
  for (const auto& c : cases) {
    LineSpan got = cutLine(c.bytes, std::strlen(c.bytes), c.eof, c.rule);
    EXPECT_EQ(got.text, c.span.text) << testing::PrintToString(c.bytes) << (c.eof ? " at the end" : "");
    EXPECT_EQ(got.taken, c.span.taken) << testing::PrintToString(c.bytes) << (c.eof ? " at the end" : "");
  }
}

class LineReaders : public trees_test::TreesTest {};

// The physical lines as the tree input reads them, the pieces of a long line joined.
std::vector<std::string> treeInputLines(const char* path) {
  TreeInput input(path);
  EXPECT_TRUE(input.ok());
  std::vector<std::string> lines;
  char line[TREE_LINE_SIZE];
  for (size_t n; (n = input.readLine(line)) > 0;) {
    EXPECT_LE(n, TREE_LINE_MAX);
    if (input.piece() && !lines.empty())
      lines.back().append(line, n);
    else
      lines.emplace_back(line, n);
  }
  return lines;
}

TEST_F(LineReaders, EveryFormOfLineIsReadAlikeByIndexRecordReaderAndTreeInput) {
  for (const line_cases::LineCase& c : line_cases::lineCases()) {
    SCOPED_TRACE(c.name);
    line_cases::LineFile f = line_cases::lineFile(c);
    writeFile("forms.ged", f.bytes);
    EXPECT_EQ(treeInputLines("forms.ged"), f.lines);

    GedFile file("forms.ged");
    for (const auto& [xref, digit] : f.levelAt) EXPECT_EQ(file.lookup(xref.c_str()), digit) << xref;
    stirpex::core::Arena arena(35000);
    GedNode* person = file.fetch(arena, "@I1@", 12000, recordingReporter());
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(std::string(tagOf(person)).substr(0, 4), "INDI");
    std::vector<std::string> values;
    for (GedNode* child = person->first_child; child; child = child->next_sibling)
      values.push_back(valueOf(child) ? valueOf(child) : "");
    EXPECT_EQ(values, (std::vector<std::string>{"John /Smith/", f.note, "@F1@"}));
    GedNode* family = file.fetch(arena, "@F1@", 12000, recordingReporter());
    ASSERT_NE(family, nullptr);
    ASSERT_NE(family->first_child, nullptr);
    EXPECT_STREQ(valueOf(family->first_child), "@I1@");
    EXPECT_EQ(family->first_child->next_sibling, nullptr);
  }
}

// The engine's lines of a text by a plain reading of the rule: a line ends at CR, LF or CR
// LF, and takes at most TREE_LINE_MAX bytes, its end included.
std::vector<std::string> plainTreeLines(const std::string& s) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    while (i + n < s.size() && n < TREE_LINE_MAX && s[i + n] != '\r' && s[i + n] != '\n') ++n;
    if (i + n < s.size() && n < TREE_LINE_MAX) {
      bool cr = s[i + n++] == '\r';
      if (cr && n < TREE_LINE_MAX && i + n < s.size() && s[i + n] == '\n') ++n;
    }
    lines.push_back(s.substr(i, n));
    i += n;
  }
  return lines;
}

// Every line as readLine gives it, pieces apart.
std::vector<std::string> readLines(const char* path) {
  TreeInput input(path, TREE_INPUT_READ_PAGES);
  std::vector<std::string> lines;
  char line[TREE_LINE_SIZE];
  for (size_t n; (n = input.readLine(line)) > 0;) lines.emplace_back(line, n);
  return lines;
}

TEST_F(LineReaders, TheTreeInputCutsLinesAlikeWhereverAPageOrAVolumeEnds) {
  const std::string forms = "0 HEAD\r\n1 A\r1 B\n\r\n\r\r" + std::string(298, 'x') + "\r\n" +
                            std::string(299, 'y') + "\n" + std::string(600, 'z') + "\r1 END";
  for (size_t shift = 0; shift <= forms.size(); ++shift) {
    // Filler lines put the end of the first page at each byte of the forms in turn.
    std::string filler;
    while (filler.size() + 4 <= TREE_INPUT_PAGE_SIZE - shift) filler += "1 F\n";
    filler += std::string(TREE_INPUT_PAGE_SIZE - shift - filler.size(), ' ');
    const std::string text = filler + forms;
    writeFile("paged.ged", text);
    ASSERT_EQ(readLines("paged.ged"), plainTreeLines(text)) << "page end at byte " << shift;
  }
  for (size_t cut = 1; cut < forms.size(); ++cut) {
    writeFile("cut.ged", forms.substr(0, cut));
    writeFile("cut.G00", forms.substr(cut));
    ASSERT_EQ(readLines("cut.ged"), plainTreeLines(forms)) << "volume ends at byte " << cut;
  }
}

}  // namespace
