// grammar/ is the grammar engine, which lays a record out by the editable
// grammar RECORD.GRM. It uses core/ and index/ only and runs without a screen:
//   grammar.h          the action table, the loaded grammar, the rendering's
//                      context and the walk (here)
//   grammar_actions.h  the actions that draw and that load other records
//   grammar_list.h     the list actions and the rows they fill
//   grammar_fetch.h    the records the walk and the actions read
//   grammar_surface.h  what the actions draw on, and the batch companion's grid
//   grammar_file.h     where RECORD.GRM is found
//
// A grammar file holds GEDCOM lines whose patterns select lines of a record and
// whose "-" / "+" lines run actions on them before / after the lines below.
// Nothing here is process-wide: a Grammar holds its tree and its actions, and a
// RenderContext what one rendering works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/charset.h"
#include "grammar/grammar_list.h"

namespace stirpex::index {
class GedFile;
}
namespace stirpex::core {
class Reporter;
struct GedNode;
}

namespace stirpex::grammar {

class GrammarSurface;

// Action table limits: entries, and the keyword field (NUL included).
constexpr int GRAMMAR_MAX_KEYWORDS = 35;
constexpr int GRAMMAR_KEYWORD_FIELD = 26;

// Arena block sizes: the grammar tree, and one rendering of a record.
constexpr size_t GRAMMAR_ARENA_BLOCK = 5000;
constexpr size_t GRAMMAR_RENDER_ARENA_BLOCK = 35000;
// Reader buffers: one grammar record, and the first one of a record of the GEDCOM file (a
// larger record gets a larger buffer).
constexpr int32_t GRAMMAR_RECORD_BUFFER = 6666;
constexpr int32_t GRAMMAR_DATA_BUFFER = 12000;

// Error reported for an action line whose keyword names no action.
constexpr int16_t GRAMMAR_ERR_UNKNOWN_KEYWORD = 303;

class RenderContext;

// What the walk does after an action.
enum class Next {
  GoOn,  // on to the next action, line and pattern
  Stop,  // the walk ends; what was drawn stays
  Fail,  // the walk ends and so does the program: the grammar cannot be run
};

// An action: the rendering it runs in, the data node, and the whole value of the action line
// (keyword first).
using Action = Next (*)(RenderContext& context, core::GedNode* node, char* args);

// What adding a keyword to an action table came to.
enum class Registered { Added, KeywordTooLong, TableFull };

// Keywords and the actions they name, in the order they were added.
class ActionTable {
 public:
  // Adds the keyword, unless it has GRAMMAR_KEYWORD_FIELD - 1 characters or more or the table
  // holds GRAMMAR_MAX_KEYWORDS entries.
  Registered add(const std::string& keyword, Action action);
  // The action of the first keyword that is the first word of text, or null.
  Action find(const char* text) const;
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    std::string keyword;
    Action action;
  };
  std::vector<Entry> entries_;
};

// A loaded grammar: the grammar file's records under a root "grammar" in an arena of its
// own, and the actions its lines may name.
class Grammar {
 public:
  // Reads the records of stream (null: none); lines whose first character after blanks is
  // "#" are comments. The record reader's warnings are said through reporter.
  Grammar(FILE* stream, ActionTable actions, core::Reporter& reporter);
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  // The root "grammar", whose children are the top-level patterns.
  core::GedNode* root() const { return root_; }
  const ActionTable& actions() const { return actions_; }
  // True when a top-level pattern selects a line under top (the record).
  bool describes(core::GedNode* top) const;

 private:
  core::Arena arena_;
  core::GedNode* root_;
  ActionTable actions_;
};

// One rendering of records through a grammar: the document records are read from (null for
// none), the surface the actions draw on (null: nothing is drawn), the character set texts
// are decoded from, the reporter the walk's warnings are said through, and what the actions
// keep while it runs: its lists, and the records loaded into the tree (released when the
// context ends).
class RenderContext {
 public:
  RenderContext(const Grammar& grammar, const index::GedFile* document, GrammarSurface* surface, core::GedCharset charset,
                core::Reporter& reporter);
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  const Grammar& grammar() const { return grammar_; }
  const index::GedFile* document() const { return document_; }
  GrammarSurface* surface() const { return surface_; }
  core::GedCharset charset() const { return charset_; }
  core::Reporter& reporter() const { return reporter_; }
  ListRows& lists() { return lists_; }

  // Keeps a record loaded into an arena of its own and hung into the tree being shown.
  void loaded(core::GedNode* root, std::unique_ptr<core::Arena> arena);
  // Takes a loaded record out of those kept; its arena goes with the context, since the walk
  // may still stand on its nodes. False when root is no loaded record's root.
  bool release(core::GedNode* root);
  // Number of loaded records not released.
  size_t loadedCount() const { return loaded_.size(); }

 private:
  const Grammar& grammar_;
  const index::GedFile* document_;
  GrammarSurface* surface_;
  core::GedCharset charset_;
  core::Reporter& reporter_;
  ListRows lists_;
  std::map<core::GedNode*, std::unique_ptr<core::Arena>> loaded_;
  std::vector<std::unique_ptr<core::Arena>> released_;
};

// The first child of the data parent with the grammar node's tag, else the first tagged "*", else null.
core::GedNode* findLine(core::GedNode* grammarNode, core::GedNode* dataParent);
// The next sibling of the data node with the grammar node's tag, or null.
core::GedNode* findNextLine(core::GedNode* grammarNode, core::GedNode* data);
// Walks the grammar list over the children of the data parent; GoOn, or what ended it.
Next walk(RenderContext& context, core::GedNode* dataParent, core::GedNode* grammarList);
// Runs the action named by the first word of args on the data node; an unknown keyword
// reports error 303 and fails.
Next runAction(RenderContext& context, core::GedNode* data, char* args);
// Runs the actions of sign ('-' or '+') in the list on the data node; GoOn, or what ended it.
Next runActions(RenderContext& context, core::GedNode* list, core::GedNode* data, char sign);
// Fetches the record named by the line's first xref from the context's document and walks
// the grammar over it, then draws the lists; clears the surface when the record is not found
// or the grammar has no pattern for it. A failing walk throws a fatal error (what went
// wrong was shown where it happened).
void renderRecord(RenderContext& context, const char* line);

}  // namespace stirpex::grammar
