// view/ is record viewing, in two layers of their own libraries: the grammar
// engine and its actions (grammar*, this header's layer), which use core/ and
// index/ only and run without a screen; and the record windows with the viewer's
// dialogs (ui_*), which add the toolkit layer (toolkit/).
//
// The grammar engine: a keyword registry of actions, the grammar tree loaded
// from a grammar file (GEDCOM lines whose patterns select lines of a record and
// whose "-" / "+" lines run actions on them), and the walk that renders a record.
#pragma once

#include <cstdint>
#include <cstdio>

struct GedNode;
struct GedPool;

// An action: the data node it runs on and the whole value of the action line (keyword first).
// Returns GRAMMAR_GO_ON, GRAMMAR_STOP or more to stop the walk (GRAMMAR_FATAL or more also ends
// the program when it reaches the renderer), or GRAMMAR_EXIT to end the program at once.
using GrammarAction = int16_t (*)(GedNode* node, char* args);

constexpr int16_t GRAMMAR_GO_ON = 99;
constexpr int16_t GRAMMAR_STOP = 100;
constexpr int16_t GRAMMAR_FATAL = 200;
constexpr int16_t GRAMMAR_EXIT = -1;

// Registry limits: entries, and the keyword field (NUL included).
constexpr int GRAMMAR_MAX_KEYWORDS = 35;
constexpr int GRAMMAR_KEYWORD_FIELD = 26;

// Pool block sizes: the grammar tree, and one rendering of a record.
constexpr uint16_t GRAMMAR_POOL_BLOCK = 5000;
constexpr uint16_t GRAMMAR_RENDER_POOL_BLOCK = 35000;
// Reader buffers: one grammar record, and the first one of a record of the GEDCOM file (a
// larger record gets a larger buffer).
constexpr int32_t GRAMMAR_RECORD_BUFFER = 6666;
constexpr int32_t GRAMMAR_DATA_BUFFER = 12000;

// Error codes the walk raises: a pattern that selects nothing, an unknown keyword.
constexpr int16_t GRAMMAR_ERR_NO_MATCH = 302;
constexpr int16_t GRAMMAR_ERR_UNKNOWN_KEYWORD = 303;

// Adds a keyword: 0 added, 2 keyword of 25 characters or more, 3 registry full.
int grammar_register(const char* keyword, GrammarAction action);
// Index of the first entry whose keyword is the first word of text, or the entry count.
int grammar_lookup(const char* text);
// Number of registered keywords.
int grammar_keyword_count();

// Loads the grammar file's records under a root "grammar" in a new pool, which *pool receives.
// Lines whose first character after blanks is "#" are comments.
GedNode* grammar_load(FILE* stream, GedPool** pool);
// Destroys a grammar's pool (null accepted); the current pool stays current.
void grammar_free(GedPool* pool);
// Walks the grammar list over the children of the data parent; GRAMMAR_GO_ON or the stopping result.
int16_t grammar_walk(GedNode* data_parent, GedNode* grammar_list);
// Destroys pool now, or after the outermost walk when one is running (its nodes may still be visited).
void grammar_release_pool(GedPool* pool);
// The first child of the data parent with the grammar node's tag, else the first tagged "*", else null.
GedNode* grammar_find(GedNode* grammar_node, GedNode* data_parent);
// The next sibling of the data node with the grammar node's tag, or null.
GedNode* grammar_find_next(GedNode* grammar_node, GedNode* data);
// True when a top-level line of the loaded grammar matches the record under top.
bool grammar_describes(GedNode* top);
// Runs the action named by the first word of args on the data node (error 303 for an unknown one).
int16_t grammar_run_action(GedNode* data, char* args);
// Runs the actions of sign ('-' or '+') in the list on the data node; GRAMMAR_GO_ON or the stopping result.
int16_t grammar_run_actions(GedNode* list, GedNode* data, char sign);

// The grammar that render_record walks (root from grammar_load), or null for none.
void grammar_set_root(GedNode* root);
// Fetches the record named by the line's first xref through currentGedFile and walks the grammar
// over it; clears the surface when the record is not found or the grammar has no entry for it.
void render_record(const char* line);
