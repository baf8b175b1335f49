// The six grammar actions: label, field and delfields fill the Record View;
// expand, expand_spouse and shrink hang other records into the tree being
// shown and take them out again. Each answers GRAMMAR_GO_ON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/charset.h"

struct GedNode;

// Defaults of the view arguments, and the longest text a view shows.
constexpr int16_t GRAMMAR_ARG_LEFT = 1;
constexpr int16_t GRAMMAR_ARG_TOP = 1;
constexpr int16_t GRAMMAR_ARG_RIGHT = 3;
constexpr int16_t GRAMMAR_ARG_BOTTOM = 2;
constexpr uint8_t GRAMMAR_ARG_COLOR = 6;
constexpr uint8_t GRAMMAR_COLOR_TEXT = 5;  // the colour number that makes a label a TColorText
constexpr size_t GRAMMAR_TEXT_MAX = 100;
// Arena block size of a record loaded by expand or expand_spouse.
constexpr size_t GRAMMAR_LOAD_ARENA_BLOCK = 12000;

// The view arguments of label and field: rectangle (a, b)-(c, d), colour o, text (raw bytes).
struct GrammarViewArgs {
  int16_t left = GRAMMAR_ARG_LEFT;
  int16_t top = GRAMMAR_ARG_TOP;
  int16_t right = GRAMMAR_ARG_RIGHT;
  int16_t bottom = GRAMMAR_ARG_BOTTOM;
  uint8_t color = GRAMMAR_ARG_COLOR;
  std::string text = " ";
};

// Parses the letters a, b, c, d, o, v and t of an action line's value for the data node.
GrammarViewArgs grammar_parse_view_args(GedNode* node, const char* args);

namespace stirpex {

int16_t field(GedNode* node, char* args);
int16_t label(GedNode* node, char* args);
int16_t delfields(GedNode* node, char* args);
int16_t expand(GedNode* node, char* args);
int16_t shrink(GedNode* node, char* args);
int16_t expand_spouse(GedNode* node, char* args);

}  // namespace stirpex

// Registers the six actions under their keywords, in the program's order, then the list
// actions of grammar_list.h.
void grammar_register_actions();

// Character set in which the open file's texts are shown: its lines in the record
// windows and the texts of the Record View.
void grammar_set_charset(GedCharset set);
GedCharset grammar_charset();
