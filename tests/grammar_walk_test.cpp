// The grammar engine: registry, loading, the walk's selection and ordering, rendering.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/pool.h"
#include "core/reader.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"

namespace {

std::vector<std::string> calls;   // "keyword-args on data-line" per action call
std::vector<int16_t> errors;       // codes reported during a test
int16_t errorAnswer = 1;

int16_t recordError(int16_t code, GedNode*) {
  errors.push_back(code);
  return code == 302 ? 1 : errorAnswer;
}

int16_t logAction(GedNode* node, char* args) {
  calls.push_back(std::string(args) + " @ " + node->text);
  return GRAMMAR_GO_ON;
}

int16_t stopAction(GedNode* node, char* args) {
  logAction(node, args);
  return GRAMMAR_STOP;
}

// Reads every record of text into the current pool as children of a root named name.
GedNode* parseRecords(const char* text, const char* name) {
  FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "rb");
  GedNode* root = ged_node_new_copy(name, nullptr, nullptr);
  int16_t status = GED_READ_MORE;
  while (status == GED_READ_MORE) {
    GedNode* rec = ged_read_record(f, &status, 6666);
    if (rec == nullptr || status == GED_READ_NONE) break;
    ged_add_children(root, rec, -1);
  }
  std::fclose(f);
  return root;
}

class GrammarWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    errors.clear();
    errorAnswer = 1;
    ged_set_error_handler(recordError);
    if (grammar_lookup("log") == grammar_keyword_count()) {
      grammar_register("log", logAction);
      grammar_register("stop", stopAction);
    }
  }
  void TearDown() override { ged_set_error_handler(nullptr); }

  // Walks the grammar text over the record text as render_record does (a TOP node above it).
  int16_t walk(const char* grammar, const char* record) {
    FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
    GedPool* grammarPool = nullptr;
    GedNode* root = grammar_load(g, &grammarPool);
    std::fclose(g);
    GedPoolScope scope(35000, sizeof(GedNode));
    GedNode* top = parseRecords(record, "TOP");
    int16_t result = grammar_walk(top, root->first_child);
    grammar_free(grammarPool);
    return result;
  }
};

TEST_F(GrammarWalk, NoPatternForTheRecordTagRunsNothing) {
  walk("0 FAM\n1 - log fam\n", "0 @I1@ INDI\n1 NAME A\n");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(errors, std::vector<int16_t>{302});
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

TEST_F(GrammarWalk, UnknownKeywordReports303AndStopsOnTheHandlersAnswer) {
  errorAnswer = 201;
  EXPECT_EQ(walk("0 INDI\n1 - nosuch x\n1 - log after\n", "0 @I1@ INDI\n"), 201);
  EXPECT_EQ(errors, std::vector<int16_t>{303});
  EXPECT_TRUE(calls.empty());
  errors.clear();
  errorAnswer = 1;  // a handler that passes it over lets the walk go on
  walk("0 INDI\n1 - nosuch x\n1 - log after\n", "0 @I1@ INDI\n");
  EXPECT_EQ(calls, std::vector<std::string>{"log after @ @I1@ INDI"});
}

TEST_F(GrammarWalk, LoadKeepsRecordsInFileOrderUnderGrammarRoot) {
  const char* text = "0 INDI\n1 NAME\n0 @X@ FAM\n1 HUSB\n";
  FILE* g = fmemopen(const_cast<char*>(text), std::strlen(text), "rb");
  GedPool* pool = nullptr;
  GedNode* root = grammar_load(g, &pool);
  std::fclose(g);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->text, "grammar");
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_STREQ(root->first_child->text, "INDI");
  ASSERT_NE(root->first_child->next_sibling, nullptr);
  EXPECT_STREQ(root->first_child->next_sibling->text, "@X@ FAM");
  EXPECT_EQ(root->first_child->next_sibling->next_sibling, nullptr);
  EXPECT_NE(pool, ged_pool_current());
  grammar_free(pool);
}

TEST_F(GrammarWalk, OversizedGrammarRecordEndsLoadingWithWhatCameBefore) {
  std::string text = "0 INDI\n1 NAME\n0 FAM\n";
  for (int i = 0; i < 400; ++i) text += "1 NOTE twenty characters\n";  // about 10000 bytes
  text += "0 SOUR\n";
  FILE* g = fmemopen(text.data(), text.size(), "rb");
  GedPool* pool = nullptr;
  GedNode* root = grammar_load(g, &pool);
  std::fclose(g);
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_STREQ(root->first_child->text, "INDI");
  EXPECT_EQ(root->first_child->next_sibling, nullptr);
  EXPECT_EQ(errors, std::vector<int16_t>{304});
  grammar_free(pool);
}

int16_t fatalAction(GedNode*, char*) { return GRAMMAR_FATAL; }
int16_t exitAction(GedNode*, char*) { return GRAMMAR_EXIT; }

TEST_F(GrammarWalk, FatalResultsEndTheProgram) {
  grammar_register("fatal", fatalAction);
  grammar_register("exitnow", exitAction);
  GedFile file(STIRPEX_TEST_FIXTURES "/view/family.ged");
  currentGedFile = &file;
  for (const char* grammar : {"0 INDI\n1 - fatal\n", "0 INDI\n1 NAME\n2 - exitnow\n"}) {
    FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
    GedPool* pool = nullptr;
    grammar_set_root(grammar_load(g, &pool));
    std::fclose(g);
    EXPECT_EXIT(render_record("0 @I1@ INDI"), ::testing::ExitedWithCode(255), "") << grammar;
    grammar_free(pool);
  }
  grammar_set_root(nullptr);
  currentGedFile = nullptr;
}

TEST_F(GrammarWalk, RenderRecordFetchesByTheLinesXref) {
  GedFile file(STIRPEX_TEST_FIXTURES "/view/family.ged");
  currentGedFile = &file;
  const char* grammar = "0 INDI\n1 NAME\n2 - log name\n";
  FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
  GedPool* pool = nullptr;
  grammar_set_root(grammar_load(g, &pool));
  std::fclose(g);
  // Counts how often the view is emptied: a record the grammar cannot lay out shows nothing.
  struct Clears : GrammarSurface {
    int count = 0;
    void addLabel(int, int, int, int, const std::string&, bool) override {}
    void addField(int, int, int, int, const std::string&, int) override {}
    void clearFields() override { ++count; }
  } surface;
  grammar_set_surface(&surface);
  GedPool* before = ged_pool_current();
  render_record("0 @I2@ INDI");
  EXPECT_EQ(surface.count, 0) << "the grammar clears, not the renderer";
  render_record("0 @F1@ FAM");     // no pattern for FAM
  render_record("0 @I404@ INDI");  // not in the index
  render_record("0 HEAD");         // no xref
  EXPECT_EQ(surface.count, 3);
  EXPECT_EQ(calls, std::vector<std::string>{"log name @ NAME Mary /Jones/"});
  EXPECT_EQ(ged_pool_current(), before);
  grammar_set_surface(nullptr);
  grammar_set_root(nullptr);
  grammar_free(pool);
  currentGedFile = nullptr;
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
