/*
 * Actions that the grammar walk runs by keyword, each given the render context, the data line and
 * the raw argument string. A line's value passes through shownValue and parseViewArgs in the
 * document's own charset and is decoded to UTF-8 just before it reaches the surface. Without a
 * surface label and field do nothing, while the actions on the tree still work. Records read from
 * the document get an arena each, which loadUnder hands to the context; shrink throws when the
 * context does not release its node.
 */
#include "grammar/grammar_actions.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/charset.h"
#include "core/node.h"
#include "core/arena.h"
#include "core/errors.h"
#include "core/text.h"
#include "grammar/grammar.h"
#include "grammar/grammar_fetch.h"
#include "grammar/grammar_list.h"
#include "grammar/grammar_surface.h"

using namespace stirpex::core;

namespace stirpex::grammar {

namespace {

// The decimal number written right after the first occurrence of letter, or fallback without one.
template <typename T>
T letterNumber(const char* args, char letter, T fallback) {
  const char* p = std::strchr(args, letter);
  if (p == nullptr) return fallback;
  // A letter without digits gives 0, not the fallback, because strtol returns 0 when it finds no
  // number.
  long value = std::strtol(p + 1, nullptr, 10);
  return static_cast<T>(value);
}

// Loads the record the pointer line names into an arena of its own and hangs it first under parent.
void loadUnder(RenderContext& context, GedNode* pointer, GedNode* parent) {
  auto arena = std::make_unique<core::Arena>(GRAMMAR_LOAD_ARENA_BLOCK);
  GedNode* record = fetchPointer(context.document(), *arena, pointer, context.reporter());
  // On this return the local arena is freed and the tree stays as it was.
  if (record == nullptr) return;
  // The context takes over the arena, so the record's memory outlives this call.
  context.loaded(record, std::move(arena));
  addChildren(parent, record, 1);
}

// The family's first line with the tag whose value is not the individual's own xref, or null.
GedNode* otherSpouse(GedNode* family, const char* tag, const char* ownXref) {
  char path[8];
  // Room for a tag of 7 characters; strncpy writes no terminator when the tag fills it, so the
  // next line sets one.
  std::strncpy(path, tag, sizeof path - 1);
  path[sizeof path - 1] = '\0';
  GedNode* line = findPath(family, path, 1);
  if (line == nullptr) return nullptr;
  const char* value = valueOf(line);
  if (ownXref != nullptr && std::strncmp(ownXref, value, std::strlen(value)) == 0) return nullptr;
  return line;
}

}  // namespace

namespace {

// A name without its empty surname ("John //" shows as "John"): the blanks around it go too.
std::string withoutEmptySurname(std::string name) {
  for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//", at)) {
    const size_t end = at + 2;
    // Slashes that touch other text are kept: "Anna//Lee" stays as it is, and the search goes on
    // behind them.
    if ((at > 0 && name[at - 1] != ' ') || (end < name.size() && name[end] != ' ')) {
      at = end;
      continue;
    }
    size_t from = at;
    while (from > 0 && name[from - 1] == ' ') --from;
    size_t to = end;
    while (to < name.size() && name[to] == ' ') ++to;
    // One blank is put back only between two remaining parts: "John // Jr" becomes "John Jr",
    // while "John //" has nothing behind it and becomes "John".
    const bool between = from > 0 && to < name.size();
    name.replace(from, to - from, between ? " " : "");
    at = from;
  }
  return name;
}

}  // namespace

std::string shownValue(GedNode* node) {
  const char* value = valueOf(node);
  std::string text = value != nullptr ? value : "";
  char name[] = "NAME", piece[] = "CONC";
  if (compareWords(textOf(node), name) != 0) return text;
  // CONC pieces are joined without a blank, in sibling order, and before the surname check, since
  // the two slashes may be split between pieces.
  for (GedNode* child = firstChildOf(node); child != nullptr; child = child->next_sibling)
    if (compareWords(textOf(child), piece) == 0 && valueOf(child) != nullptr) text += valueOf(child);
  return withoutEmptySurname(text);
}

ViewArgs parseViewArgs(GedNode* node, const char* args) {
  ViewArgs v;
  // The keyword up to the first blank is skipped, so that the "a" of "label" is not read as an
  // argument. "label a2 b3 c20 d4 v" gives the rectangle (2, 3)-(20, 4), colour 6 and the line's
  // value; without a blank all defaults stay.
  const char* blank = args != nullptr ? std::strchr(args, ' ') : nullptr;
  if (blank == nullptr) return v;
  const char* a = blank;
  while (*a == ' ') ++a;
  v.left = letterNumber<int16_t>(a, 'a', v.left);
  v.top = letterNumber<int16_t>(a, 'b', v.top);
  v.right = letterNumber<int16_t>(a, 'c', v.right);
  v.bottom = letterNumber<int16_t>(a, 'd', v.bottom);
  v.color = letterNumber<uint8_t>(a, 'o', v.color);
  const char* t = std::strchr(a, 't');
  // A v wins over a t; the text of a t runs to the end of the arguments.
  if (std::strchr(a, 'v') != nullptr)
    v.text = shownValue(node);
  else if (t != nullptr)
    v.text = t + 1;
  // The limit counts raw bytes, before decoding to UTF-8.
  if (v.text.size() > GRAMMAR_TEXT_MAX) v.text.resize(GRAMMAR_TEXT_MAX);
  return v;
}

Next label(RenderContext& context, GedNode* node, char* args) {
  GrammarSurface* surface = context.surface();
  if (surface == nullptr) return Next::GoOn;
  ViewArgs v = parseViewArgs(node, args);
  // Only o5 sets the flag; the default colour 6 leaves it false.
  surface->addLabel(v.left, v.top, v.right, v.bottom, decodeToUtf8(v.text.c_str(), context.charset()),
                    v.color == GRAMMAR_COLOR_TEXT);
  return Next::GoOn;
}

Next field(RenderContext& context, GedNode* node, char* args) {
  GrammarSurface* surface = context.surface();
  if (surface == nullptr) return Next::GoOn;
  ViewArgs v = parseViewArgs(node, args);
  std::string text = decodeToUtf8(v.text.c_str(), context.charset());
  // The field's limit is its present length plus one: "John" gets 5, an empty text 1.
  surface->addField(v.left, v.top, v.right, v.bottom, text, static_cast<int>(utf8Length(text)) + 1);
  return Next::GoOn;
}

Next delfields(RenderContext& context, GedNode*, char*) {
  // Rows not yet drawn are dropped too, with or without a surface; otherwise a later flush would
  // draw them on the emptied view.
  context.lists().clear();
  if (context.surface() != nullptr) context.surface()->clearFields();
  return Next::GoOn;
}

Next expand(RenderContext& context, GedNode* node, char*) {
  // The record goes under its own pointer line, so later steps find it as that line's first child.
  if (node != nullptr) loadUnder(context, node, node);
  return Next::GoOn;
}

Next shrink(RenderContext& context, GedNode* node, char*) {
  if (!context.release(node)) throw core::Error("Error in shrink().");
  detachNode(node);
  return Next::GoOn;
}

Next expandSpouse(RenderContext& context, GedNode* node, char*) {
  // The node must be a family record hung under a pointer line of the individual, as expand leaves
  // it: the parent is that line, the grandparent the individual.
  GedNode* individual = parentOf(parentOf(node));
  if (node == nullptr || individual == nullptr) {
    throw core::Error("Error in expand_spouse().");
  }
  const char* own = xrefOf(individual);
  GedNode* spouse = otherSpouse(node, "HUSB", own);
  // WIFE is tried only when HUSB gives null, as it does when the line is missing or names the
  // individual.
  if (spouse == nullptr) spouse = otherSpouse(node, "WIFE", own);
  // A spouse pointer that names no record is passed over, as expand does.
  if (spouse != nullptr) loadUnder(context, spouse, node);
  return Next::GoOn;
}

ActionTable standardActions() {
  ActionTable table;
  table.add("field", field);
  table.add("label", label);
  table.add("delfields", delfields);
  table.add("expand", expand);
  table.add("shrink", shrink);
  // Keywords are matched as written here, not by function name.
  table.add("expand_spouse", expandSpouse);
  table.add("list", list);
  table.add("append", append);
  table.add("first", first);
  return table;
}

}  // namespace stirpex::grammar
