// The six grammar actions: label, field and delfields fill the Record View;
// expand, expand_spouse and shrink hang other records into the tree being
// shown and take them out again. Each answers GRAMMAR_GO_ON.
#pragma once

#include <vector>

#include <cstdint>
#include <string>

#include "core/charset.h"

struct GedNode;
struct GedPool;

// Defaults of the view arguments, and the longest text a view shows.
constexpr int16_t GRAMMAR_ARG_LEFT = 1;
constexpr int16_t GRAMMAR_ARG_TOP = 1;
constexpr int16_t GRAMMAR_ARG_RIGHT = 3;
constexpr int16_t GRAMMAR_ARG_BOTTOM = 2;
constexpr uint8_t GRAMMAR_ARG_COLOR = 6;
constexpr uint8_t GRAMMAR_COLOR_TEXT = 5;  // the colour number that makes a label a TColorText
constexpr size_t GRAMMAR_TEXT_MAX = 100;
// Pool block size of a record loaded by expand or expand_spouse.
constexpr uint16_t GRAMMAR_LOAD_POOL_BLOCK = 12000;
// Error raised when the record a pointer line names cannot be fetched.
constexpr int16_t GRAMMAR_ERR_FETCH = 413;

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

// Hands over the pools of the records that expand loaded and shrink did not let go (a walk
// cut short leaves them), and forgets them.
std::vector<GedPool*> grammar_take_loaded_pools();

// Registers the six actions under their keywords, in the program's order, then the list
// actions of grammar_list.h.
void grammar_register_actions();

// Character set in which the open file's texts are shown: its lines in the record
// windows and the texts of the Record View.
void grammar_set_charset(GedCharset set);
GedCharset grammar_charset();
