// The grammar engine: registry, loading, the walk's selection and ordering, rendering.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/arena.h"
#include "core/reader.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"
#include "support/test_support.h"

namespace {

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::grammar;

// A global filled by the log and stop actions in the order the walk runs them, so a test can
// compare the whole sequence at once. Entries are string copies and stay readable after the arena
// holding the nodes is gone.
std::vector<std::string> calls;   // "keyword-args on data-line" per action call
// A reference, not a copy: clearing it in SetUp empties the shared list itself, and codes raised
// later show up here.
std::vector<int16_t>& errors = raisedCodes();  // codes reported during a test

Next logAction(RenderContext&, GedNode* node, char* args) {
  // The walk hands over args with the keyword still in front, which is why the expected entries
  // read "log birt @ * wild" rather than "birt @ * wild".
  calls.push_back(std::string(args) + " @ " + node->text);
  return Next::GoOn;
}

// Logs before stopping, so the expected calls show which line ended the walk.
Next stopAction(RenderContext& context, GedNode* node, char* args) {
  logAction(context, node, args);
  return Next::Stop;
}

// Leaves no entry in calls; a test sees it only through the result, or through the entries that
// fail to follow.
Next failAction(RenderContext&, GedNode*, char*) { return Next::Fail; }

// The actions the walk tests name: log, stop and fail.
ActionTable testActions() {
  ActionTable table;
  table.add("log", logAction);
  table.add("stop", stopAction);
  table.add("fail", failAction);
  return table;
}

// A grammar read from text.
std::unique_ptr<Grammar> grammarOf(const std::string& text, ActionTable actions = testActions()) {
  // The cast is harmless because the stream is opened for reading only. The size leaves out the
  // terminating null, so the loader meets the end of the file right after the last character.
  FILE* g = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  auto grammar = std::make_unique<Grammar>(g, std::move(actions), recordingReporter());
  // The stream can be closed here because the constructor has already read the grammar; text need
  // not outlive this call either.
  std::fclose(g);
  return grammar;
}

// Reads every record of text into arena as children of a root named name.
GedNode* parseRecords(stirpex::core::Arena& arena, const char* text, const char* name) {
  FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "rb");
  GedNode* root = newNodeCopy(arena, name, nullptr, nullptr);
  // Starts as "more" so that the loop reads at least once. The last record arrives with another
  // status and is still added, since only a null record or GED_READ_NONE leaves the loop early.
  int16_t status = GED_READ_MORE;
  while (status == GED_READ_MORE) {
    GedNode* rec = readRecord(arena, f, &status, 6666, recordingReporter());
    if (rec == nullptr || status == GED_READ_NONE) break;
    addChildren(root, rec, -1);
  }
  std::fclose(f);
  return root;
}

// Counts how often the view is emptied: a record the grammar cannot lay out shows nothing.
struct Clears : GrammarSurface {
  int count = 0;
  void addLabel(int, int, int, int, const std::string&, bool) override {}
  void addField(int, int, int, int, const std::string&, int) override {}
  void clearFields() override { ++count; }
};

// Fixture for tests that share the global calls and errors lists; both are emptied before each
// test, so no test depends on what ran earlier.
class GrammarWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    errors.clear();
    recordRaisedCodes(true);
  }
  void TearDown() override { recordRaisedCodes(false); }

  // Walks the grammar text over the record text as renderRecord does (a TOP node above it).
  Next walk(const char* grammarText, const char* record) {
    // Grammar, arena and context live only for this call, so a test can check just the returned
    // Next, the copied strings in calls and the raised codes.
    std::unique_ptr<Grammar> grammar = grammarOf(grammarText);
    stirpex::core::Arena arena(GRAMMAR_RENDER_ARENA_BLOCK);
    GedNode* top = parseRecords(arena, record, "TOP");
    // No file and no surface: the log, stop and fail actions use neither.
    RenderContext context(*grammar, nullptr, nullptr, GedCharset::Utf8, recordingReporter());
    // The qualified name is needed because this member function hides the namespace's walk. The
    // level 0 patterns are matched against the children of top, so the record line itself is
    // selected by its tag, like INDI.
    return stirpex::grammar::walk(context, top, grammar->root()->first_child);
  }
};

TEST_F(GrammarWalk, NoPatternForTheRecordTagRunsNothing) {
  EXPECT_EQ(walk("0 FAM\n1 - log fam\n", "0 @I1@ INDI\n1 NAME A\n"), Next::GoOn);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(errors.empty()) << "a pattern that selects nothing is passed over quietly";
}

TEST_F(GrammarWalk, RepeatedLinesRunInRecordOrderAndNestingOrder) {
  // Lines marked - run before the nested patterns and lines marked + after them. The second NAME
  // has no SURN, so "log surn" is skipped for it while "after-name" still runs; SEX has no pattern
  // and is passed over. The x attached to the mark in "-x" does not reach args.
  walk("0 INDI\n1 - log before\n1 NAME\n2 -x log name\n2 SURN\n3 - log surn\n2 + log after-name\n1 + log after\n",
       "0 @I1@ INDI\n1 NAME First\n2 SURN S1\n1 SEX M\n1 NAME Second\n");
  std::vector<std::string> expected = {
      "log before @ @I1@ INDI", "log name @ NAME First",   "log surn @ SURN S1",
      "log after-name @ NAME First", "log name @ NAME Second", "log after-name @ NAME Second",
      "log after @ @I1@ INDI"};
  EXPECT_EQ(calls, expected);
}

TEST_F(GrammarWalk, StarLineStandsInForAnyMissingTag) {
  // The record has no BIRT, so the star line is used for that pattern; NAME is present and
  // therefore does not get it as well. Patterns run in grammar order, so birt is logged first
  // although NAME comes first in the record.
  walk("0 INDI\n1 BIRT\n2 - log birt\n1 NAME\n2 - log name\n", "0 @I1@ INDI\n1 NAME A\n1 * wild\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"log birt @ * wild", "log name @ NAME A"}));
}

TEST_F(GrammarWalk, TopLevelActionLineNeverRuns) {
  // The action line sits beside the record patterns rather than inside one, so no data line is
  // selected for it.
  walk("0 - log top\n0 INDI\n1 - log indi\n", "0 @I1@ INDI\n");
  EXPECT_EQ(calls, std::vector<std::string>{"log indi @ @I1@ INDI"});
}

// Stop and Fail end the whole walk wherever they come: before-action, nested pattern, after-action.
TEST_F(GrammarWalk, StopAndFailEndTheWholeWalk) {
  struct Case {
    const char* grammar;
    Next result;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"0 INDI\n1 NAME\n2 - stop\n2 - log same\n1 SEX\n2 - log sex\n", Next::Stop, {"stop @ NAME A"}},
      {"0 INDI\n1 NAME\n2 SURN\n3 - stop\n2 + log after-name\n1 + log after\n", Next::Stop, {"stop @ SURN S"}},
      {"0 INDI\n1 NAME\n2 + stop\n1 SEX\n2 - log sex\n", Next::Stop, {"stop @ NAME A"}},
      {"0 INDI\n1 - log before\n1 NAME\n2 - fail\n1 + log after\n", Next::Fail, {"log before @ @I1@ INDI"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grammar);
    // SetUp runs once per test, not once per case, so the list is emptied here.
    calls.clear();
    // The record has a second NAME and a SEX line after the first NAME, so a walk that ended only
    // the current line or pattern would leave extra entries in calls.
    EXPECT_EQ(walk(c.grammar, "0 @I1@ INDI\n1 NAME A\n2 SURN S\n1 NAME B\n1 SEX M\n"), c.result);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(GrammarWalk, UnknownKeywordWarns303AndFails) {
  // The second action is there to show that the failure also stops the lines after it.
  EXPECT_EQ(walk("0 INDI\n1 - nosuch x\n1 - log after\n", "0 @I1@ INDI\n"), Next::Fail);
  EXPECT_EQ(errors, std::vector<int16_t>{303});
  EXPECT_TRUE(calls.empty());
}

TEST_F(GrammarWalk, LoadKeepsRecordsInFileOrderUnderGrammarRoot) {
  std::unique_ptr<Grammar> grammar = grammarOf("0 INDI\n1 NAME\n0 @X@ FAM\n1 HUSB\n");
  GedNode* root = grammar->root();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->text, "grammar");
  ASSERT_NE(root->first_child, nullptr);
  // The level number is not part of a node's text, but an xref is, as "@X@ FAM" below shows.
  EXPECT_STREQ(root->first_child->text, "INDI");
  ASSERT_NE(root->first_child->next_sibling, nullptr);
  EXPECT_STREQ(root->first_child->next_sibling->text, "@X@ FAM");
  EXPECT_EQ(root->first_child->next_sibling->next_sibling, nullptr);
}

TEST_F(GrammarWalk, OversizedGrammarRecordEndsLoadingWithWhatCameBefore) {
  std::string text = "0 INDI\n1 NAME\n0 FAM\n";
  // Each line is 25 bytes, so 400 of them make the FAM record 10006 bytes with its first line.
  for (int i = 0; i < 400; ++i) text += "1 NOTE twenty characters\n";  // about 10000 bytes
  text += "0 SOUR\n";
  std::unique_ptr<Grammar> grammar = grammarOf(text);
  GedNode* root = grammar->root();
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_STREQ(root->first_child->text, "INDI");
  // Neither the oversized FAM nor the SOUR after it is kept: loading ends there instead of
  // skipping to the next record.
  EXPECT_EQ(root->first_child->next_sibling, nullptr);
  EXPECT_EQ(errors, std::vector<int16_t>{304});
}

// What went wrong was shown where it happened: the error that ends the program says nothing more.
TEST_F(GrammarWalk, FailingWalkEndsTheProgramSilently) {
  GedFile file(STIRPEX_TEST_FIXTURES "/view/family.ged");
  // Two ways to a failing walk: an action that returns Fail, and a keyword the table does not
  // know, here one level deeper.
  for (const char* text : {"0 INDI\n1 - fail\n", "0 INDI\n1 NAME\n2 - nosuch\n"}) {
    std::unique_ptr<Grammar> grammar = grammarOf(text);
    RenderContext context(*grammar, &file, nullptr, GedCharset::Utf8, recordingReporter());
    EXPECT_EQ(thrownText([&] { renderRecord(context, "0 @I1@ INDI"); }), "") << text;
  }
}

TEST_F(GrammarWalk, RenderRecordFetchesByTheLinesXref) {
  GedFile file(STIRPEX_TEST_FIXTURES "/view/family.ged");
  std::unique_ptr<Grammar> grammar = grammarOf("0 INDI\n1 NAME\n2 - log name\n");
  Clears surface;
  RenderContext context(*grammar, &file, &surface, GedCharset::Utf8, recordingReporter());
  renderRecord(context, "0 @I2@ INDI");
  EXPECT_EQ(surface.count, 0) << "the grammar clears, not the renderer";
  renderRecord(context, "0 @F1@ FAM");     // no pattern for FAM
  renderRecord(context, "0 @I404@ INDI");  // not in the index
  renderRecord(context, "0 HEAD");         // no xref
  // One clearing for each of the three records above that could not be laid out; the first
  // rendering added none.
  EXPECT_EQ(surface.count, 3);
  EXPECT_EQ(calls, std::vector<std::string>{"log name @ NAME Mary /Jones/"});
}

// Two documents rendered side by side, each through its own context: neither sees the other.
TEST_F(GrammarWalk, ContextsOfTwoDocumentsStayApart) {
  GedFile family(STIRPEX_TEST_FIXTURES "/view/family.ged");
  std::string otherPath = ::testing::TempDir() + "grammar_walk_other.ged";
  {
    FILE* f = std::fopen(otherPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("0 HEAD\n1 CHAR UTF-8\n0 @I2@ INDI\n1 NAME Other /Person/\n0 TRLR\n", f);
    // Closed before GedFile opens the path, so that the buffered text is on disk.
    std::fclose(f);
  }
  GedFile other(otherPath.c_str());
  std::unique_ptr<Grammar> grammar = grammarOf("0 INDI\n1 NAME\n2 - log name\n");
  RenderContext first(*grammar, &family, nullptr, GedCharset::Utf8, recordingReporter());
  RenderContext second(*grammar, &other, nullptr, GedCharset::Utf8, recordingReporter());
  renderRecord(first, "0 @I2@ INDI");
  renderRecord(second, "0 @I2@ INDI");
  // The first document is rendered again after the second, which has the same xref under another
  // name, so anything carried over between the contexts would show as the wrong name.
  renderRecord(first, "0 @I2@ INDI");
  EXPECT_EQ(calls, (std::vector<std::string>{"log name @ NAME Mary /Jones/", "log name @ NAME Other /Person/",
                                             "log name @ NAME Mary /Jones/"}));
  std::remove(otherPath.c_str());
}

// Only its address matters: the table tests compare what find returns and never call it.
Next noop(RenderContext&, GedNode*, char*) { return Next::GoOn; }

TEST(GrammarActionTable, StandardActionsAnswerTheirKeywords) {
  ActionTable table = standardActions();
  const std::pair<const char*, Action> expected[] = {
      {"field", field},   {"label", label},   {"delfields", delfields},
      {"expand", expand}, {"shrink", shrink}, {"expand_spouse", expandSpouse},
      {"list", list},     {"append", append}, {"first", first}};
  for (const auto& [keyword, action] : expected) EXPECT_EQ(table.find(keyword), action) << keyword;
  EXPECT_EQ(table.find("expand_spouse a1"), expandSpouse) << "only the first word counts";
  // A shortened keyword does not match; the whole first word must be equal.
  EXPECT_EQ(table.find("expan"), nullptr);
}

TEST(GrammarActionTable, KeywordLengthsAndFullTable) {
  // Different letters on purpose: were both made of k, a lookup comparing only 24 characters would
  // find the first keyword when asked for the second.
  const std::string k24(24, 'k'), k25(25, 'q');
  ActionTable table;
  EXPECT_EQ(table.add(k24, noop), Registered::Added);
  EXPECT_EQ(table.add(k25, noop), Registered::KeywordTooLong);
  // The refused keyword took no slot.
  EXPECT_EQ(table.size(), 1);
  EXPECT_EQ(table.find(k24.c_str()), noop);
  EXPECT_EQ(table.find(k25.c_str()), nullptr);
  // The first word counts: trailing arguments do not spoil the match.
  EXPECT_EQ(table.find((k24 + " a1 b2").c_str()), noop);
  while (table.size() < GRAMMAR_MAX_KEYWORDS) ASSERT_EQ(table.add("w" + std::to_string(table.size()), noop), Registered::Added);
  // The loop above named its keywords by the table's size, w1, w2 and so on, so each was new and
  // the table is now exactly full. A refused add changes neither the size nor what find answers.
  EXPECT_EQ(table.add("late", noop), Registered::TableFull);
  EXPECT_EQ(table.size(), GRAMMAR_MAX_KEYWORDS);
  EXPECT_EQ(table.find("late"), nullptr);
}

}  // namespace
