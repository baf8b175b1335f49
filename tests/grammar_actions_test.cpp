// The grammar actions: argument letters, the Record View surface, and loading
// records into the shown tree and releasing them again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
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

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::grammar;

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

// A grammar without records, with the program's actions.
std::unique_ptr<Grammar> emptyGrammar() { return std::make_unique<Grammar>(nullptr, standardActions(), recordingReporter()); }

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
      // A name without a surname shows the given name alone; slashes of other kinds stay.
      {"field a10 b1 c40 d2 v", "John //", 10, 1, 40, 2, 6, "John"},
      {"field a10 b1 c40 d2 v", "John // Jr", 10, 1, 40, 2, 6, "John Jr"},
      {"field a10 b1 c40 d2 v", "//", 10, 1, 40, 2, 6, ""},
      {"field a10 b1 c40 d2 v", "A/B// x", 10, 1, 40, 2, 6, "A/B// x"},
      {"label a 7 b-2 c+4 dx", "", 7, -2, 4, 0, 6, " "},      // white space, signs, no digits
      {"label a1 tRiver", "Val", 1, 1, 3, 2, 6, "Val"},        // a v anywhere shows the value
      {"label b3 tab", "", 0, 3, 3, 2, 6, "ab"},              // a letter only inside the text
      {longText.c_str(), "", 1, 1, 3, 2, 6, hundred.c_str()},  // cut to 100 characters
  };
  stirpex::core::Arena arena(2000);
  for (const auto& c : cases) {
    GedNode* node = newNodeCopy(arena, (std::string("NAME ") + c.value).c_str(), nullptr, nullptr);
    ViewArgs v = parseViewArgs(node, c.args);
    EXPECT_EQ(v.left, c.left) << c.args;
    EXPECT_EQ(v.top, c.top) << c.args;
    EXPECT_EQ(v.right, c.right) << c.args;
    EXPECT_EQ(v.bottom, c.bottom) << c.args;
    EXPECT_EQ(v.color, c.color) << c.args;
    EXPECT_EQ(v.text, c.text) << c.args;
  }
}

TEST(GrammarActions, LabelFieldAndDelfieldsOnTheSurface) {
  stirpex::core::Arena arena(2000);
  std::unique_ptr<Grammar> grammar = emptyGrammar();
  RecordingSurface surface;
  GedNode* name = newNodeCopy(arena, "NAME Zo\xC3\xAB /Brown/", nullptr, nullptr);
  char noSurface[] = "label a2 tGone";
  RenderContext nowhere(*grammar, nullptr, nullptr, GedCharset::Utf8, recordingReporter());
  EXPECT_EQ(label(nowhere, name, noSurface), Next::GoOn);  // no Record View: nothing to do
  RenderContext context(*grammar, nullptr, &surface, GedCharset::Utf8, recordingReporter());
  char plain[] = "label";
  char colored[] = "label a2 b4 c20 d5 o5 tX";
  char value[] = "field a10 b1 c40 d2 v";
  label(context, name, plain);
  label(context, name, colored);
  field(context, name, value);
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
  EXPECT_EQ(delfields(context, name, del), Next::GoOn);
  EXPECT_TRUE(surface.views.empty());
  // Texts are decoded by the file's character set.
  RenderContext windows(*grammar, nullptr, &surface, GedCharset::Windows1252, recordingReporter());
  label(windows, name, value);
  EXPECT_EQ(surface.views.at(0).text, "ZoÃ« /Brown/");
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
  EXPECT_EQ(wrapText("A short note about Ann.", 10, 5),
            (std::vector<std::string>{"A short", "note about", "Ann."}));
  EXPECT_EQ(wrapText("abcdefghijkl", 5, 2), (std::vector<std::string>{"abcde", "fghij"}));
  EXPECT_EQ(wrapText("one\ntwo", 10, 3), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(wrapText("x", 0, 3).empty());
}

// Loads the family fixture's index and the record of an xref into an arena of the test.
class LoadedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    recordRaisedCodes(true);
    file_ = std::make_unique<GedFile>(kFamily);
    grammar_ = emptyGrammar();
    context_ = std::make_unique<RenderContext>(*grammar_, file_.get(), nullptr, GedCharset::Utf8, recordingReporter());
  }
  void TearDown() override {
    context_.reset();
    grammar_.reset();
    file_.reset();
    recordRaisedCodes(false);
  }
  GedNode* record(const char* xref) { return file_->fetch(arena_, xref, GRAMMAR_DATA_BUFFER, recordingReporter()); }
  // The line of the record with the tag and value, or null.
  static GedNode* line(GedNode* rec, const char* text) {
    for (GedNode* n = rec->first_child; n != nullptr; n = n->next_sibling)
      if (std::strcmp(n->text, text) == 0) return n;
    return nullptr;
  }
  // Renders record I1 through the grammar text onto surface; the records loaded and not
  // released when it ends.
  size_t renderThrough(const char* text, RecordingSurface* surface) {
    FILE* g = fmemopen(const_cast<char*>(text), std::strlen(text), "rb");
    Grammar grammar(g, standardActions(), recordingReporter());
    std::fclose(g);
    RenderContext context(grammar, file_.get(), surface, GedCharset::Utf8, recordingReporter());
    renderRecord(context, "0 @I1@ INDI");
    return context.loadedCount();
  }
  std::unique_ptr<GedFile> file_;
  std::unique_ptr<Grammar> grammar_;
  std::unique_ptr<RenderContext> context_;
  stirpex::core::Arena arena_{35000};
  char none_[1] = "";
};

TEST_F(LoadedRecords, ExpandThenShrinkLeavesTheTreeAsBefore) {
  GedNode* fams = line(record("I1"), "FAMS @F1@");
  ASSERT_NE(fams, nullptr);
  GedNode* next = fams->next_sibling;
    EXPECT_EQ(expand(*context_, fams, none_), Next::GoOn);
  ASSERT_NE(fams->first_child, nullptr);
  GedNode* family = fams->first_child;
  EXPECT_STREQ(family->text, "@F1@ FAM");
  EXPECT_EQ(family->parent, fams);
  EXPECT_EQ(context_->loadedCount(), 1u);
  EXPECT_EQ(shrink(*context_, family, none_), Next::GoOn);
  EXPECT_EQ(fams->first_child, nullptr);
  EXPECT_EQ(fams->next_sibling, next);
  EXPECT_EQ(context_->loadedCount(), 0u);
}

TEST_F(LoadedRecords, ExpandKeepsExistingChildrenBehindTheLoadedRecord) {
  GedNode* birt = line(record("I1"), "BIRT");
  ASSERT_NE(birt, nullptr);
  GedNode* date = birt->first_child;
  // Point the line at a family so it has something to load, with its own children kept.
  GedNode* pointer = newNodeCopy(arena_, "FAMS @F2@", date, nullptr);
  expand(*context_, pointer, none_);
  ASSERT_NE(pointer->first_child, date);
  EXPECT_EQ(pointer->first_child->next_sibling, date);
  shrink(*context_, pointer->first_child, none_);
  EXPECT_EQ(pointer->first_child, date);
}

TEST_F(LoadedRecords, ExpandOfADanglingPointerDoesNothing) {
  GedNode* famc = line(record("I1"), "FAMC @F9@");
  ASSERT_NE(famc, nullptr);
    EXPECT_EQ(expand(*context_, famc, none_), Next::GoOn);
  EXPECT_EQ(famc->first_child, nullptr);
  EXPECT_EQ(context_->loadedCount(), 0u);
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
    expand(*context_, fams, none_);
    GedNode* family = fams->first_child;
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(expandSpouse(*context_, family, none_), Next::GoOn);
    ASSERT_NE(family->first_child, nullptr);
    EXPECT_STREQ(family->first_child->text, c.expected) << c.individual;
    shrink(*context_, family->first_child, none_);
    EXPECT_STREQ(family->first_child->text, "HUSB @I1@");
    shrink(*context_, family, none_);
  }
}

TEST_F(LoadedRecords, ExpandSpouseWithoutAnotherOrWithADanglingOneDoesNothing) {
  GedNode* indi = record("I1");
  for (const char* xref : {"@F3@", "@F4@"}) {  // F3 has no WIFE; F4's WIFE names no record
    GedNode* fams = newNodeCopy(arena_, (std::string("FAMS ") + xref).c_str(), nullptr, nullptr);
    addChildren(indi, fams, -1);
    expand(*context_, fams, none_);
    GedNode* family = fams->first_child;
    ASSERT_NE(family, nullptr);
    GedNode* before = family->first_child;
    EXPECT_EQ(expandSpouse(*context_, family, none_), Next::GoOn);
    EXPECT_EQ(family->first_child, before) << xref;
    EXPECT_EQ(context_->loadedCount(), 1u);  // the family alone
    shrink(*context_, family, none_);
  }
}

TEST_F(LoadedRecords, EveryExpandedLineIsWalkedAndReleasedInRecordOrder) {
  // Two FAMS lines, each family loaded and released again by the grammar itself.
  RecordingSurface surface;
  EXPECT_EQ(renderThrough("0 INDI\n1 FAMS\n2 - expand\n2 FAM\n3 WIFE\n4 - label a1 b1 c40 d2 v\n3 + shrink\n",
                          &surface),
            0u);  // both loaded records released
  ASSERT_EQ(surface.views.size(), 2u);
  EXPECT_EQ(surface.views[0].text, "@I2@");
  EXPECT_EQ(surface.views[1].text, "@I4@");
}

// A shrink that runs before its record is walked detaches the record at once; its
// memory stays until the rendering is over, so the walk never reads released nodes.
TEST_F(LoadedRecords, ShrinkBeforeTheWalkOfItsRecordIsSafe) {
  RecordingSurface surface;
  EXPECT_EQ(renderThrough("0 INDI\n1 FAMS\n2 - expand\n2 FAM\n3 - shrink\n3 WIFE\n4 - label a1 b1 c40 d2 v\n",
                          &surface),
            0u);  // the loaded families are released
}

// A grammar that never shrinks what it loads: the records stay noted while the rendering
// runs and go with it (the sanitizer run's leak check sees that they do).
TEST_F(LoadedRecords, RecordsNeverShrunkGoWithTheRendering) {
  RecordingSurface surface;
  EXPECT_EQ(renderThrough("0 INDI\n1 FAMS\n2 - expand\n", &surface), 2u);
}

TEST_F(LoadedRecords, ShrinkOfANodeNotLoadedEndsTheProgram) {
  GedNode* indi = record("I1");
  EXPECT_EQ(thrownText([&] { shrink(*context_, indi, none_); }), "Error in shrink().");
}

TEST_F(LoadedRecords, ExpandSpouseWithoutItsIndividualEndsTheProgram) {
  GedNode* family = record("F1");  // not hung under any FAMS line
  EXPECT_EQ(thrownText([&] { expandSpouse(*context_, family, none_); }), "Error in expand_spouse().");
}

}  // namespace
