// The grammar engine: registry, loading, the walk's selection and ordering, rendering.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/reader.h"
#include "support/test_support.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"

namespace {

std::vector<std::string> calls;   // "keyword-args on data-line" per action call
std::vector<int16_t>& errors = raisedCodes();  // codes reported during a test

int16_t logAction(GedNode* node, char* args) {
  calls.push_back(std::string(args) + " @ " + node->text);
  return GRAMMAR_GO_ON;
}

int16_t stopAction(GedNode* node, char* args) {
  logAction(node, args);
  return GRAMMAR_STOP;
}

// Reads every record of text into arena as children of a root named name.
GedNode* parseRecords(stirpex::core::Arena& arena, const char* text, const char* name) {
  FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "rb");
  GedNode* root = ged_node_new_copy(arena, name, nullptr, nullptr);
  int16_t status = GED_READ_MORE;
  while (status == GED_READ_MORE) {
    GedNode* rec = ged_read_record(arena, f, &status, 6666);
    if (rec == nullptr || status == GED_READ_NONE) break;
    ged_add_children(root, rec, -1);
  }
  std::fclose(f);
  return root;
}

class GrammarWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ged_mode = 0;
    calls.clear();
    errors.clear();
    recordRaisedCodes(true);
    if (grammar_lookup("log") == grammar_keyword_count()) {
      grammar_register("log", logAction);
      grammar_register("stop", stopAction);
    }
  }
  void TearDown() override { recordRaisedCodes(false); }

  // Walks the grammar text over the record text as render_record does (a TOP node above it).
  int16_t walk(const char* grammar, const char* record) {
    FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
    stirpex::core::Arena grammarArena(GRAMMAR_ARENA_BLOCK);
    GedNode* root = grammar_load(g, grammarArena);
    std::fclose(g);
    stirpex::core::Arena recordArena(GRAMMAR_RENDER_ARENA_BLOCK);
    GedNode* top = parseRecords(recordArena, record, "TOP");
    return grammar_walk(top, root->first_child);
  }
};

TEST_F(GrammarWalk, NoPatternForTheRecordTagRunsNothing) {
  walk("0 FAM\n1 - log fam\n", "0 @I1@ INDI\n1 NAME A\n");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(errors.empty()) << "a pattern that selects nothing is passed over quietly";
}

TEST_F(GrammarWalk, RepeatedLinesRunInRecordOrderAndNestingOrder) {
  walk("0 INDI\n1 - log before\n1 NAME\n2 -x log name\n2 SURN\n3 - log surn\n2 + log after-name\n1 + log after\n",
       "0 @I1@ INDI\n1 NAME First\n2 SURN S1\n1 SEX M\n1 NAME Second\n");
  std::vector<std::string> expected = {
      "log before @ @I1@ INDI", "log name @ NAME First",   "log surn @ SURN S1",
      "log after-name @ NAME First", "log name @ NAME Second", "log after-name @ NAME Second",
      "log after @ @I1@ INDI"};
  EXPECT_EQ(calls, expected);
}

TEST_F(GrammarWalk, StarLineStandsInForAnyMissingTag) {
  walk("0 INDI\n1 BIRT\n2 - log birt\n1 NAME\n2 - log name\n", "0 @I1@ INDI\n1 NAME A\n1 * wild\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"log birt @ * wild", "log name @ NAME A"}));
}

TEST_F(GrammarWalk, TopLevelActionLineNeverRuns) {
  walk("0 - log top\n0 INDI\n1 - log indi\n", "0 @I1@ INDI\n");
  EXPECT_EQ(calls, std::vector<std::string>{"log indi @ @I1@ INDI"});
}

TEST_F(GrammarWalk, StopResultEndsTheWholeWalk) {
  EXPECT_EQ(walk("0 INDI\n1 NAME\n2 - stop\n2 - log same\n1 SEX\n2 - log sex\n",
                 "0 @I1@ INDI\n1 NAME A\n1 NAME B\n1 SEX M\n"),
            GRAMMAR_STOP);
  EXPECT_EQ(calls, std::vector<std::string>{"stop @ NAME A"});
}

TEST_F(GrammarWalk, UnknownKeywordWarns303AndEndsTheWalkAsFatal) {
  EXPECT_GE(walk("0 INDI\n1 - nosuch x\n1 - log after\n", "0 @I1@ INDI\n"), GRAMMAR_FATAL);
  EXPECT_EQ(errors, std::vector<int16_t>{303});
  EXPECT_TRUE(calls.empty());
}

TEST_F(GrammarWalk, LoadKeepsRecordsInFileOrderUnderGrammarRoot) {
  const char* text = "0 INDI\n1 NAME\n0 @X@ FAM\n1 HUSB\n";
  FILE* g = fmemopen(const_cast<char*>(text), std::strlen(text), "rb");
  stirpex::core::Arena arena(GRAMMAR_ARENA_BLOCK);
  GedNode* root = grammar_load(g, arena);
  std::fclose(g);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->text, "grammar");
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_STREQ(root->first_child->text, "INDI");
  ASSERT_NE(root->first_child->next_sibling, nullptr);
  EXPECT_STREQ(root->first_child->next_sibling->text, "@X@ FAM");
  EXPECT_EQ(root->first_child->next_sibling->next_sibling, nullptr);
}

TEST_F(GrammarWalk, OversizedGrammarRecordEndsLoadingWithWhatCameBefore) {
  std::string text = "0 INDI\n1 NAME\n0 FAM\n";
  for (int i = 0; i < 400; ++i) text += "1 NOTE twenty characters\n";  // about 10000 bytes
  text += "0 SOUR\n";
  FILE* g = fmemopen(text.data(), text.size(), "rb");
  stirpex::core::Arena arena(GRAMMAR_ARENA_BLOCK);
  GedNode* root = grammar_load(g, arena);
  std::fclose(g);
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_STREQ(root->first_child->text, "INDI");
  EXPECT_EQ(root->first_child->next_sibling, nullptr);
  EXPECT_EQ(errors, std::vector<int16_t>{304});
}

int16_t fatalAction(GedNode*, char*) { return GRAMMAR_FATAL; }
int16_t exitAction(GedNode*, char*) { return GRAMMAR_EXIT; }

// The warning was shown where it happened: the error that ends the program says nothing more.
TEST_F(GrammarWalk, FatalResultsEndTheProgramSilently) {
  grammar_register("fatal", fatalAction);
  grammar_register("exitnow", exitAction);
  GedFile file(STIRPEX_TEST_FIXTURES "/view/family.ged", 201);
  currentIndex = file.table();
  for (const char* grammar : {"0 INDI\n1 - fatal\n", "0 INDI\n1 NAME\n2 - exitnow\n"}) {
    FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
    stirpex::core::Arena arena(GRAMMAR_ARENA_BLOCK);
    grammar_set_root(grammar_load(g, arena));
    std::fclose(g);
    EXPECT_EQ(thrownText([] { render_record("0 @I1@ INDI"); }), "") << grammar;
    grammar_set_root(nullptr);
  }
  grammar_set_root(nullptr);
  currentIndex = nullptr;
}

TEST_F(GrammarWalk, RenderRecordFetchesByTheLinesXref) {
  GedFile file(STIRPEX_TEST_FIXTURES "/view/family.ged", 201);
  currentIndex = file.table();
  const char* grammar = "0 INDI\n1 NAME\n2 - log name\n";
  FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
  stirpex::core::Arena arena(GRAMMAR_ARENA_BLOCK);
  grammar_set_root(grammar_load(g, arena));
  std::fclose(g);
  // Counts how often the view is emptied: a record the grammar cannot lay out shows nothing.
  struct Clears : GrammarSurface {
    int count = 0;
    void addLabel(int, int, int, int, const std::string&, bool) override {}
    void addField(int, int, int, int, const std::string&, int) override {}
    void clearFields() override { ++count; }
  } surface;
  grammar_set_surface(&surface);
  render_record("0 @I2@ INDI");
  EXPECT_EQ(surface.count, 0) << "the grammar clears, not the renderer";
  render_record("0 @F1@ FAM");     // no pattern for FAM
  render_record("0 @I404@ INDI");  // not in the index
  render_record("0 HEAD");         // no xref
  EXPECT_EQ(surface.count, 3);
  EXPECT_EQ(calls, std::vector<std::string>{"log name @ NAME Mary /Jones/"});
  grammar_set_surface(nullptr);
  grammar_set_root(nullptr);
  currentIndex = nullptr;
}

// The registry is process-wide: these two fill it and come last.
TEST(GrammarRegistry, ActionsRegisteredInProgramOrder) {
  int base = grammar_keyword_count();
  grammar_register_actions();
  const char* order[] = {"field", "label", "delfields", "expand", "shrink", "expand_spouse"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(grammar_lookup(order[i]), base + i) << order[i];
}

TEST(GrammarRegistry, KeywordLengthsAndFullTable) {
  char k24[25], k25[26];
  std::memset(k24, 'k', 24);
  k24[24] = '\0';
  std::memset(k25, 'q', 25);
  k25[25] = '\0';
  int before = grammar_keyword_count();
  EXPECT_EQ(grammar_register(k24, logAction), 0);
  EXPECT_EQ(grammar_register(k25, logAction), 2);
  EXPECT_EQ(grammar_keyword_count(), before + 1);
  EXPECT_EQ(grammar_lookup(k24), before);
  EXPECT_EQ(grammar_lookup(k25), grammar_keyword_count());
  // The first word counts: trailing arguments do not spoil the match.
  EXPECT_EQ(grammar_lookup((std::string(k24) + " a1 b2").c_str()), before);
  while (grammar_keyword_count() < GRAMMAR_MAX_KEYWORDS)
    ASSERT_EQ(grammar_register(("w" + std::to_string(grammar_keyword_count())).c_str(), logAction), 0);
  EXPECT_EQ(grammar_register("late", logAction), 3);
  EXPECT_EQ(grammar_keyword_count(), GRAMMAR_MAX_KEYWORDS);
  EXPECT_EQ(grammar_lookup("late"), GRAMMAR_MAX_KEYWORDS);
}

}  // namespace
