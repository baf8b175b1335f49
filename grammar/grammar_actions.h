// The grammar actions: label, field and delfields fill the Record View;
// expand, expandSpouse and shrink hang other records into the tree being
// shown and take them out again; list, append and first (grammar_list.h) fill
// lists. Each goes on with the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stirpex::core {
struct GedNode;
}

namespace stirpex::grammar {

// Defaults of the view arguments, and the longest text a view shows.
constexpr int16_t GRAMMAR_ARG_LEFT = 1;
constexpr int16_t GRAMMAR_ARG_TOP = 1;
constexpr int16_t GRAMMAR_ARG_RIGHT = 3;
constexpr int16_t GRAMMAR_ARG_BOTTOM = 2;
constexpr uint8_t GRAMMAR_ARG_COLOR = 6;
constexpr uint8_t GRAMMAR_COLOR_TEXT = 5;  // the colour number that makes a label a TColorText
constexpr size_t GRAMMAR_TEXT_MAX = 100;
// Arena block size of a record loaded by expand or expandSpouse.
constexpr size_t GRAMMAR_LOAD_ARENA_BLOCK = 12000;

class ActionTable;
class RenderContext;
enum class Next;

// The view arguments of label and field: rectangle (a, b)-(c, d), colour o, text (raw bytes).
struct ViewArgs {
  int16_t left = GRAMMAR_ARG_LEFT;
  int16_t top = GRAMMAR_ARG_TOP;
  int16_t right = GRAMMAR_ARG_RIGHT;
  int16_t bottom = GRAMMAR_ARG_BOTTOM;
  uint8_t color = GRAMMAR_ARG_COLOR;
  std::string text = " ";
};

// Parses the letters a, b, c, d, o, v and t of an action line's value for the data node.
ViewArgs parseViewArgs(core::GedNode* node, const char* args);
// The value of a line as the Record View shows it: a NAME with its CONC pieces joined on and
// without an empty surname ("John //" as "John").
std::string shownValue(core::GedNode* node);

Next field(RenderContext& context, core::GedNode* node, char* args);
Next label(RenderContext& context, core::GedNode* node, char* args);
Next delfields(RenderContext& context, core::GedNode* node, char* args);
Next expand(RenderContext& context, core::GedNode* node, char* args);
Next shrink(RenderContext& context, core::GedNode* node, char* args);
Next expandSpouse(RenderContext& context, core::GedNode* node, char* args);

// The table of the program's actions under their keywords: the six above, then list,
// append and first.
ActionTable standardActions();

}  // namespace stirpex::grammar
