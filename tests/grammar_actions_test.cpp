// The grammar actions: argument letters, the Record View surface, and loading
// records into the shown tree and releasing them again.
#include <gtest/gtest.h>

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

using namespace stirpex;

namespace {

const char* const kFamily = STIRPEX_TEST_FIXTURES "/view/family.ged";

// Records what the actions put on the Record View.
struct RecordingSurface : GrammarSurface {
  struct View {
    bool field;
    int left, top, right, bottom;
    std::string text;
    bool color;
    int maxLength;
  };
  std::vector<View> views;
  void addLabel(int l, int t, int r, int b, const std::string& text, bool color) override {
    views.push_back({false, l, t, r, b, text, color, 0});
  }
  void addField(int l, int t, int r, int b, const std::string& text, int max) override {
    views.push_back({true, l, t, r, b, text, false, max});
  }
  void clearFields() override { views.clear(); }
};

int16_t quietHandler(int16_t, GedNode*) { return 1; }

struct ArgCase {
  const char* args;
  const char* value;  // the data line's value
  int left, top, right, bottom, color;
  const char* text;
};

TEST(GrammarArgs, LettersDefaultsAndTexts) {
  const std::string hundred(100, 'x');
  const std::string longText = "label t" + hundred + "yz";
  const ArgCase cases[] = {
      {"label", "", 1, 1, 3, 2, 6, " "},
      {"label   ", "", 1, 1, 3, 2, 6, " "},
      {"label a2 b4 c20 d5 tBirth:", "", 2, 4, 20, 5, 6, "Birth:"},
      {"label a2 b4 c20 d5 o5 tX", "", 2, 4, 20, 5, 5, "X"},
      {"label a2 b4 c20 d5 tBorn", "", 2, 4, 20, 5, 0, "Born"},  // the o inside Born
      {"field a10 b1 c40 d2 v", "John /Smith/", 10, 1, 40, 2, 6, "John /Smith/"},
      {"label a 7 b-2 c+4 dx", "", 7, -2, 4, 0, 6, " "},      // white space, signs, no digits
      {"label a1 tRiver", "Val", 1, 1, 3, 2, 6, "Val"},        // a v anywhere shows the value
      {"label b3 tab", "", 0, 3, 3, 2, 6, "ab"},              // a letter only inside the text
      {longText.c_str(), "", 1, 1, 3, 2, 6, hundred.c_str()},  // cut to 100 characters
  };
  GedPoolScope scope(2000, sizeof(GedNode));
  for (const auto& c : cases) {
    GedNode* node = ged_node_new_copy((std::string("NAME ") + c.value).c_str(), nullptr, nullptr);
    GrammarViewArgs v = grammar_parse_view_args(node, c.args);
    EXPECT_EQ(v.left, c.left) << c.args;
    EXPECT_EQ(v.top, c.top) << c.args;
    EXPECT_EQ(v.right, c.right) << c.args;
    EXPECT_EQ(v.bottom, c.bottom) << c.args;
    EXPECT_EQ(v.color, c.color) << c.args;
    EXPECT_EQ(v.text, c.text) << c.args;
  }
}

TEST(GrammarActions, LabelFieldAndDelfieldsOnTheSurface) {
  GedPoolScope scope(2000, sizeof(GedNode));
  RecordingSurface surface;
  GedNode* name = ged_node_new_copy("NAME Zo\xC3\xAB /Brown/", nullptr, nullptr);
  char noSurface[] = "label a2 tGone";
  EXPECT_EQ(label(name, noSurface), GRAMMAR_GO_ON);  // no Record View: nothing to do
  grammar_set_surface(&surface);
  grammar_set_charset(GedCharset::Utf8);
  char plain[] = "label";
  char colored[] = "label a2 b4 c20 d5 o5 tX";
  char value[] = "field a10 b1 c40 d2 v";
  label(name, plain);
  label(name, colored);
  field(name, value);
  ASSERT_EQ(surface.views.size(), 3u);
  EXPECT_FALSE(surface.views[0].field);
  EXPECT_EQ(surface.views[0].text, " ");
  EXPECT_EQ(surface.views[0].right - surface.views[0].left, 2);
  EXPECT_FALSE(surface.views[0].color);
  EXPECT_TRUE(surface.views[1].color);
  EXPECT_TRUE(surface.views[2].field);
  EXPECT_EQ(surface.views[2].text, "Zoë /Brown/");
  EXPECT_EQ(surface.views[2].maxLength, 12);  // the text's length plus one
  char del[] = "delfields";
  EXPECT_EQ(delfields(name, del), GRAMMAR_GO_ON);
  EXPECT_TRUE(surface.views.empty());
  grammar_set_charset(GedCharset::Windows1252);  // texts are decoded by the file's character set
  label(name, value);
  EXPECT_EQ(surface.views.at(0).text, "ZoÃ« /Brown/");
  grammar_set_surface(nullptr);
}

TEST(GrammarGridSurface, ViewsLandAtTheirRectangles) {
  GrammarGrid grid;
  grid.addLabel(2, 4, 20, 5, "Birth:", false);
  grid.addField(10, 1, 40, 2, "John /Smith/", 13);
  grid.addLabel(1, 6, 8, 8, "two words wrapped", false);
  grid.addLabel(35, 9, 60, 10, "clipped at the edge", false);
  std::vector<std::string> rows = grid.rows();
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows[1], "           John /Smith/");
  EXPECT_EQ(rows[4], "  Birth:");
  EXPECT_EQ(rows[6], " two");
  EXPECT_EQ(rows[7], " words");
  EXPECT_EQ(rows[9], std::string(35, ' ') + "clippe");
  grid.addLabel(2, 4, 9, 5, "", false);  // a later view hides the one beneath
  EXPECT_EQ(grid.rows()[4], "");
  grid.clearFields();
  for (const auto& row : grid.rows()) EXPECT_EQ(row, "");
}

TEST(GrammarWrap, BreaksAtBlanksWithinWidthAndRows) {
  EXPECT_EQ(grammar_wrap_text("A short note about Ann.", 10, 5),
            (std::vector<std::string>{"A short", "note about", "Ann."}));
  EXPECT_EQ(grammar_wrap_text("abcdefghijkl", 5, 2), (std::vector<std::string>{"abcde", "fghij"}));
  EXPECT_EQ(grammar_wrap_text("one\ntwo", 10, 3), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(grammar_wrap_text("x", 0, 3).empty());
}

// Loads the family fixture's index and the record of an xref into a pool of the test.
class LoadedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ged_set_error_handler(quietHandler);
    file_ = new GedFile(kFamily);
    currentGedFile = file_;
    scope_ = new GedPoolScope(35000, sizeof(GedNode));
  }
  void TearDown() override {
    delete scope_;
    currentGedFile = nullptr;
    delete file_;
    ged_set_error_handler(nullptr);
  }
  GedNode* record(const char* xref) { return file_->fetch(xref, GRAMMAR_DATA_BUFFER); }
  // The line of the record with the tag and value, or null.
  static GedNode* line(GedNode* rec, const char* text) {
    for (GedNode* n = rec->first_child; n != nullptr; n = n->next_sibling)
      if (std::strcmp(n->text, text) == 0) return n;
    return nullptr;
  }
  GedFile* file_ = nullptr;
  GedPoolScope* scope_ = nullptr;
  char none_[1] = "";
};

TEST_F(LoadedRecords, ExpandThenShrinkLeavesTheTreeAsBefore) {
  GedNode* fams = line(record("I1"), "FAMS @F1@");
  ASSERT_NE(fams, nullptr);
  GedNode* next = fams->next_sibling;
  GedPool* pool = ged_pool_current();
  EXPECT_EQ(expand(fams, none_), GRAMMAR_GO_ON);
  ASSERT_NE(fams->first_child, nullptr);
  GedNode* family = fams->first_child;
  EXPECT_STREQ(family->text, "@F1@ FAM");
  EXPECT_EQ(family->parent, fams);
  EXPECT_EQ(ged_pool_current(), pool);
  EXPECT_EQ(shrink(family, none_), GRAMMAR_GO_ON);
  EXPECT_EQ(fams->first_child, nullptr);
  EXPECT_EQ(fams->next_sibling, next);
  EXPECT_EQ(ged_pool_current(), pool);
}

TEST_F(LoadedRecords, ExpandKeepsExistingChildrenBehindTheLoadedRecord) {
  GedNode* birt = line(record("I1"), "BIRT");
  ASSERT_NE(birt, nullptr);
  GedNode* date = birt->first_child;
  // Point the line at a family so it has something to load, with its own children kept.
  GedNode* pointer = ged_node_new_copy("FAMS @F2@", date, nullptr);
  expand(pointer, none_);
  ASSERT_NE(pointer->first_child, date);
  EXPECT_EQ(pointer->first_child->next_sibling, date);
  shrink(pointer->first_child, none_);
  EXPECT_EQ(pointer->first_child, date);
}

TEST_F(LoadedRecords, ExpandOfADanglingPointerDoesNothing) {
  GedNode* famc = line(record("I1"), "FAMC @F9@");
  ASSERT_NE(famc, nullptr);
  EXPECT_EQ(expand(famc, none_), GRAMMAR_GO_ON);
  EXPECT_EQ(famc->first_child, nullptr);
}

// The family hung under the individual's FAMS line, as the grammar's expand leaves it.
struct SpouseCase {
  const char* individual;
  const char* fams;      // FAMS line of the individual to expand
  const char* expected;  // first line of the spouse loaded under the family, or null
};

TEST_F(LoadedRecords, ExpandSpousePicksTheOtherSpouse) {
  const SpouseCase cases[] = {
      {"I1", "FAMS @F1@", "@I2@ INDI"},  // HUSB is the individual: the WIFE
      {"I2", "FAMS @F1@", "@I1@ INDI"},  // WIFE is the individual: the HUSB
  };
  for (const auto& c : cases) {
    GedNode* fams = line(record(c.individual), c.fams);
    ASSERT_NE(fams, nullptr);
    expand(fams, none_);
    GedNode* family = fams->first_child;
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(expand_spouse(family, none_), GRAMMAR_GO_ON);
    ASSERT_NE(family->first_child, nullptr);
    EXPECT_STREQ(family->first_child->text, c.expected) << c.individual;
    shrink(family->first_child, none_);
    EXPECT_STREQ(family->first_child->text, "HUSB @I1@");
    shrink(family, none_);
  }
}

TEST_F(LoadedRecords, ExpandSpouseWithoutAnotherOrWithADanglingOneDoesNothing) {
  GedNode* indi = record("I1");
  for (const char* xref : {"@F3@", "@F4@"}) {  // F3 has no WIFE; F4's WIFE names no record
    GedNode* fams = ged_node_new_copy((std::string("FAMS ") + xref).c_str(), nullptr, nullptr);
    ged_add_children(indi, fams, -1);
    expand(fams, none_);
    GedNode* family = fams->first_child;
    ASSERT_NE(family, nullptr);
    GedNode* before = family->first_child;
    EXPECT_EQ(expand_spouse(family, none_), GRAMMAR_GO_ON);
    EXPECT_EQ(family->first_child, before) << xref;
    shrink(family, none_);
  }
}

// Renders record I1 through the grammar text onto surface.
static void renderThrough(const char* grammar, RecordingSurface* surface) {
  if (grammar_lookup("label") == grammar_keyword_count()) grammar_register_actions();
  FILE* g = fmemopen(const_cast<char*>(grammar), std::strlen(grammar), "rb");
  GedPool* pool = nullptr;
  grammar_set_root(grammar_load(g, &pool));
  std::fclose(g);
  grammar_set_surface(surface);
  grammar_set_charset(GedCharset::Utf8);
  render_record("0 @I1@ INDI");
  grammar_set_surface(nullptr);
  grammar_set_root(nullptr);
  grammar_free(pool);
}

TEST_F(LoadedRecords, EveryExpandedLineIsWalkedAndReleasedInRecordOrder) {
  // Two FAMS lines, each family loaded and released again by the grammar itself.
  RecordingSurface surface;
  renderThrough("0 INDI\n1 FAMS\n2 - expand\n2 FAM\n3 WIFE\n4 - label a1 b1 c40 d2 v\n3 + shrink\n",
                &surface);
  ASSERT_EQ(surface.views.size(), 2u);
  EXPECT_EQ(surface.views[0].text, "@I2@");
  EXPECT_EQ(surface.views[1].text, "@I4@");
}

// A shrink that runs before its record is walked detaches the record at once; its
// memory stays until the walk is over, so the walk never reads released nodes.
TEST_F(LoadedRecords, ShrinkBeforeTheWalkOfItsRecordIsSafe) {
  RecordingSurface surface;
  renderThrough("0 INDI\n1 FAMS\n2 - expand\n2 FAM\n3 - shrink\n3 WIFE\n4 - label a1 b1 c40 d2 v\n",
                &surface);
}

TEST_F(LoadedRecords, ShrinkOfANodeNotLoadedEndsTheProgram) {
  GedNode* indi = record("I1");
  EXPECT_EXIT(shrink(indi, none_), ::testing::ExitedWithCode(255), "Error in shrink\\(\\)\\.");
}

TEST_F(LoadedRecords, ExpandSpouseWithoutItsIndividualEndsTheProgram) {
  GedNode* family = record("F1");  // not hung under any FAMS line
  EXPECT_EXIT(expand_spouse(family, none_), ::testing::ExitedWithCode(255), "Error in expand_spouse\\(\\)\\.");
}

}  // namespace
