/*
 * Builds small trees of GedNode in an arena and checks how a line's text is taken apart, how
 * sibling chains are linked in and unlinked, and how a path of tags is searched. The fixture's
 * family helper grows its trees with addChildren, itself under test, while siblings links its
 * chain by hand. The chain helper reads a parent's children back as one string, so most link
 * changes are checked by comparing short texts. Nodes are not freed one by one: they stay usable
 * until their arena is reset or goes away.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/node.h"

using namespace stirpex::core;

namespace {

class NodeTest : public ::testing::Test {
 protected:
  stirpex::core::Arena arena{5000};  // where make, family and siblings build

  GedNode* make(const char* text) { return newNodeCopy(arena, text, nullptr, nullptr); }
  // The texts of a sibling chain, joined by "|", checking every parent link.
  static std::string chain(GedNode* parent) {
    std::string out;
    // The walk ends only at a null next_sibling, so a chain linked into a ring would hang the test
    // rather than fail it. A parent without children gives "".
    for (GedNode* n = firstChildOf(parent); n; n = n->next_sibling) {
      EXPECT_EQ(n->parent, parent) << n->text;
      if (!out.empty()) out += '|';
      out += n->text;
    }
    return out;
  }
  // A parent with children named by the characters of names.
  GedNode* family(const char* names) {
    GedNode* parent = make("P");
    // Position -1 appends, so "abc" yields the children a, b, c in that order. The one-letter
    // string is a temporary, which is fine because make copies the text.
    for (const char* c = names; *c; ++c) addChildren(parent, make(std::string(1, *c).c_str()), -1);
    return parent;
  }
  // A chain of unlinked siblings named by the characters of names.
  GedNode* siblings(const char* names) {
    // names must hold at least one character: the loop starts at names + 1, which for an empty
    // string lies past its terminator.
    GedNode* first = make(std::string(1, names[0]).c_str());
    GedNode* last = first;
    // The new node is first stored as the old last node's sibling and then becomes last itself, so
    // "cde" gives c, d, e. Parent links stay null until the chain is added somewhere.
    for (const char* c = names + 1; *c; ++c) last = last->next_sibling = make(std::string(1, *c).c_str());
    return first;
  }
};

struct AccessorCase {
  const char* text;
  long xref;  // offset of the "@", or -1 for null
  const char* tag;
  const char* value;
};

// In "  @I1@  INDI  extra" the cross-reference starts at offset 2 and the tag at 8. tagOf does not
// cut the line after the tag, so it gives "INDI  extra", and valueOf gives what follows the
// blanks, "extra".
TEST_F(NodeTest, AccessorsPickTheLineApart) {
  const AccessorCase cases[] = {
      {"  @I1@  INDI  extra", 2, "INDI  extra", "extra"},
      {"NAME", -1, "NAME", ""},
      {"@I 1@ INDI", 0, "INDI", ""},
      {"@I1@", 0, "", ""},
      {"NAME John /Smith/  ", -1, "NAME John /Smith/  ", "John /Smith/  "},
      {"\t@F2@\tFAM", 1, "FAM", ""},
      {"", -1, "", ""},
      {"   ", -1, "", ""},
      {"NOTE @x@ inside", -1, "NOTE @x@ inside", "@x@ inside"},
      // No closing "@": read as a line without a cross-reference.
      {"@I1 INDI", 0, "@I1 INDI", "INDI"},
      {"  @", 2, "@", ""},
  };
  for (const auto& c : cases) {
    GedNode* node = make(c.text);
    ASSERT_NE(node, nullptr);
    char* xref = xrefOf(node);
    // The subtraction is valid because xrefOf points into the node's own text; null becomes -1 to
    // match the table.
    EXPECT_EQ(xref ? xref - node->text : -1, c.xref) << '"' << c.text << '"';
    EXPECT_STREQ(tagOf(node), c.tag) << '"' << c.text << '"';
    EXPECT_STREQ(valueOf(node), c.value) << '"' << c.text << '"';
  }
  // A null node and a node with null text both give null, whereas an empty line gives "" for its
  // tag and value.
  GedNode noText{nullptr, nullptr, nullptr, nullptr};
  for (GedNode* n : {static_cast<GedNode*>(nullptr), &noText}) {
    EXPECT_EQ(xrefOf(n), nullptr);
    EXPECT_EQ(tagOf(n), nullptr);
    EXPECT_EQ(valueOf(n), nullptr);
  }
}

TEST_F(NodeTest, NewNodeAdoptsItsChildChain) {
  GedNode* kids = siblings("ab");
  GedNode* next = make("n");
  // The node keeps this pointer, so the array must live as long as the node is used.
  char text[] = "root";
  GedNode* root = newNode(arena, text, kids, next);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text, text) << "text is not copied";
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->next_sibling, next);
  // newNode has set the parent of both a and b; next remains a sibling of the root and is not
  // among its children.
  EXPECT_EQ(chain(root), "a|b");

  const char* source = "copied";
  GedNode* copy = newNodeCopy(arena, source, nullptr, nullptr);
  EXPECT_NE(copy->text, source);
  EXPECT_STREQ(copy->text, "copied");
}

// A node and its copied text live in the arena they are made in, whatever the text's length.
TEST_F(NodeTest, CopiesOfAnyLengthLiveInTheirOwnArena) {
  GedNode* kept = make("kept");
  // The text below needs 100001 bytes with its terminator, far more than the 64 given here, and
  // must still be copied whole.
  stirpex::core::Arena other(64);
  const std::string longText(100000, 'x');
  GedNode* big = newNodeCopy(other, longText.c_str(), nullptr, kept);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->text, longText);
  EXPECT_EQ(big->next_sibling, kept);
  // From here big and its text must not be touched. kept was made in the fixture's arena, so big's
  // link to it did not tie their lifetimes together.
  other.reset();
  GedNode* again = newNodeCopy(other, "again", nullptr, nullptr);
  EXPECT_STREQ(again->text, "again");
  EXPECT_STREQ(kept->text, "kept") << "another arena's reset leaves this one's nodes";
}

TEST_F(NodeTest, AddChildrenAtPositions) {
  struct Case {
    const char* before;
    // Counted from 1, the place the first added node takes: 2 in "abc" puts x before b. Here 0, -1
    // and a number past the end all append.
    int position;
    const char* after;
  } cases[] = {
      {"ab", 1, "xy|a|b"}, {"ab", -1, "a|b|xy"}, {"a", 2, "a|xy"},  {"abc", 2, "a|xy|b|c"},
      {"abc", 3, "a|b|xy|c"}, {"ab", 9, "a|b|xy"}, {"ab", 0, "a|b|xy"}, {"", 1, "xy"},
      {"", -1, "xy"},
  };
  for (const auto& c : cases) {
    GedNode* parent = family(c.before);
    GedNode* added = siblings("xy");
    EXPECT_EQ(addChildren(parent, added, c.position), added);
    std::string texts = chain(parent);
    // The chain reads "a|x|y|b|c" for "abc" at 2; joining "x|y" into "xy" lets the table show the
    // added nodes as one block.
    size_t pos;
    while ((pos = texts.find("x|y")) != std::string::npos) texts.replace(pos, 3, "xy");
    EXPECT_EQ(texts, c.after) << '"' << c.before << "\" at " << c.position;
  }
  EXPECT_EQ(addChildren(nullptr, make("a"), 1), nullptr);
  GedNode* parent = family("a");
  EXPECT_EQ(addChildren(parent, nullptr, 1), nullptr);
  EXPECT_EQ(chain(parent), "a");
}

TEST_F(NodeTest, InsertSiblingsGivesTheChainTheParent) {
  GedNode* parent = family("abc");
  GedNode* a = parent->first_child;
  GedNode* added = siblings("xy");
  // Unlike addChildren, this inserts after the counted node and returns the last node added. The
  // count starts with a itself as 1, so the chain lands right behind a.
  GedNode* last = insertSiblings(a, added, 1);
  EXPECT_STREQ(last->text, "y");
  EXPECT_EQ(chain(parent), "a|x|y|b|c");
  // Position 0 goes to the end of the whole chain.
  insertSiblings(a, siblings("z"), 0);
  EXPECT_EQ(chain(parent), "a|x|y|b|c|z");
  // Counting a, x, y as 1, 2, 3 puts w after y.
  insertSiblings(a, siblings("w"), 3);
  EXPECT_EQ(chain(parent), "a|x|y|w|b|c|z");

  GedNode* loose = siblings("pq");
  EXPECT_EQ(insertSiblings(nullptr, loose, 1), loose) << "null node: chain returned unlinked";
  EXPECT_EQ(loose->parent, nullptr);
  EXPECT_EQ(insertSiblings(a, nullptr, 1), nullptr);
}

TEST_F(NodeTest, DetachUnlinksAndNamesTheTopAncestor) {
  // The tree built here is root with a and b, a with c, d and e, and d with f, so a detach can be
  // tried in the middle, at the front and on an only child.
  GedNode* root = family("ab");
  GedNode* a = root->first_child;
  GedNode* b = a->next_sibling;
  addChildren(a, siblings("cde"), -1);
  GedNode* c = a->first_child;
  GedNode* d = c->next_sibling;
  addChildren(d, siblings("f"), -1);

  EXPECT_EQ(detachNode(root), nullptr) << "a root is left alone";
  EXPECT_EQ(chain(root), "a|b");

  // d hangs under a, but the result is the top of the tree it left, not its direct parent.
  EXPECT_EQ(detachNode(d), root);
  EXPECT_EQ(chain(a), "c|e");
  EXPECT_EQ(d->parent, nullptr);
  EXPECT_EQ(d->next_sibling, nullptr);
  EXPECT_EQ(chain(d), "f") << "the subtree stays";

  // a is the first child, so the parent's first_child has to move on to b; when b then goes too,
  // it becomes null.
  EXPECT_EQ(detachNode(a), root);
  EXPECT_EQ(root->first_child, b) << "second child becomes first";
  EXPECT_EQ(detachNode(b), root);
  EXPECT_EQ(root->first_child, nullptr);
  EXPECT_EQ(detachNode(nullptr), nullptr);
}

TEST_F(NodeTest, FieldAccessors) {
  GedNode* root = family("abc");
  EXPECT_EQ(firstChildOf(root), root->first_child);
  EXPECT_EQ(parentOf(root->first_child), root);
  EXPECT_EQ(nextSiblingOf(root->first_child), root->first_child->next_sibling);
  EXPECT_EQ(textOf(root), root->text);
  EXPECT_EQ(textOf(nullptr), nullptr);
  EXPECT_EQ(parentOf(nullptr), nullptr);
}

// 0 @F1@ FAM / 1 HUSB @I1@ / 1 WIFE @I2@ / 1 CHIL @I3@ / 2 NOTE a / 1 CHIL @I4@ /
// 2 NOTE b / 2 NOTE c / 1 MARR / 2 DATE 1900
TEST_F(NodeTest, FindPathDepthFirstInDocumentOrder) {
  GedNode* fam = make("@F1@ FAM");
  // Each node is appended, so the order of these calls is the document order that the search is
  // checked against.
  auto add = [&](GedNode* parent, const char* text) {
    GedNode* n = make(text);
    addChildren(parent, n, -1);
    return n;
  };
  GedNode* husb = add(fam, "HUSB @I1@");
  add(fam, "WIFE @I2@");
  GedNode* chil3 = add(fam, "CHIL @I3@");
  GedNode* noteA = add(chil3, "NOTE a");
  GedNode* chil4 = add(fam, "CHIL @I4@");
  GedNode* noteB = add(chil4, "NOTE b");
  GedNode* noteC = add(chil4, "NOTE c");
  GedNode* marr = add(fam, "MARR");
  GedNode* date = add(marr, "DATE 1900");

  // Writable arrays, because the table's path is a plain char pointer, which a string literal does
  // not convert to.
  char husbPath[] = "HUSB", chilNote[] = "  CHIL NOTE", marrDate[] = "MARR DATE", chil[] = "CHIL",
       empty[] = "", none[] = "BIRT", deep[] = "CHIL NOTE DATE", lower[] = "husb",
       trailing[] = "CHIL NOTE ";
  // Occurrences count matches of the whole path across branches: "CHIL NOTE" finds a under the
  // first CHIL, then b and c under the second, and nothing for 4. Occurrence 0 acts as 1. A null
  // path means the start node itself, while an empty one finds nothing.
  struct Case {
    char* path;
    int occurrence;
    GedNode* expected;
  } cases[] = {
      {husbPath, 1, husb},     {husbPath, 2, nullptr}, {husbPath, 0, husb},
      {chilNote, 1, noteA},    {chilNote, 2, noteB},   {chilNote, 3, noteC},
      {chilNote, 4, nullptr},  {trailing, 3, noteC},   {marrDate, 1, date},
      {chil, 2, chil4},        {empty, 1, nullptr},    {none, 1, nullptr},
      {deep, 1, nullptr},      {lower, 1, nullptr},    {nullptr, 1, fam},
      {nullptr, 0, fam},       {nullptr, 2, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findPath(fam, c.path, c.occurrence), c.expected)
        << '"' << (c.path ? c.path : "(null)") << "\" #" << c.occurrence;
  EXPECT_EQ(findPath(date, husbPath, 1), nullptr) << "no children";
  EXPECT_EQ(findPath(chil4, husbPath, 1), nullptr) << "never climbs out of the start";
  char note[] = "NOTE";
  // Counting starts afresh below the start node: the second NOTE under chil4 is c, though the
  // second "CHIL NOTE" from fam is b.
  EXPECT_EQ(findPath(chil4, note, 2), noteC);
  EXPECT_EQ(findPath(nullptr, husbPath, 1), nullptr);
}

}  // namespace
