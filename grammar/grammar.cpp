#include "grammar/grammar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/reader.h"
#include "core/text.h"
#include "grammar/grammar_fetch.h"
#include "grammar/grammar_surface.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::grammar {

namespace {

// The grammar file without its comment lines (first byte after blanks and tabs "#").
std::string withoutComments(FILE* source) {
  std::string out;
  std::string lead;  // blanks and tabs at the start of a line, until its first other byte
  bool start = true, comment = false, afterCr = false;
  for (int c; (c = std::fgetc(source)) != EOF;) {
    bool ending = c == '\n' || c == '\r';
    if (afterCr) {  // a comment line that ended with CR: an LF right after it is its ending too
      afterCr = false;
      if (c == '\n') continue;
    }
    if (comment) {
      if (ending) {
        comment = false;
        start = true;
        afterCr = c == '\r';
      }
      continue;
    }
    if (start && (c == ' ' || c == '\t')) {
      lead.push_back(static_cast<char>(c));
      continue;
    }
    if (start && c == '#') {
      comment = true;
      lead.clear();
      continue;
    }
    out += lead;
    lead.clear();
    out.push_back(static_cast<char>(c));
    start = ending;
  }
  return out + lead;
}

}  // namespace

namespace {

// True when the node is an action line: its tag begins with "-" or "+".
bool isActionLine(GedNode* node) {
  const char* tag = tagOf(node);
  return tag != nullptr && (tag[0] == '-' || tag[0] == '+');
}

}  // namespace

Registered ActionTable::add(const std::string& keyword, Action action) {
  if (keyword.size() >= GRAMMAR_KEYWORD_FIELD - 1) return Registered::KeywordTooLong;
  if (entries_.size() >= GRAMMAR_MAX_KEYWORDS) return Registered::TableFull;
  entries_.push_back(Entry{keyword, action});
  return Registered::Added;
}

Action ActionTable::find(const char* text) const {
  for (const Entry& e : entries_)
    if (compareWords(e.keyword.c_str(), text) == 0) return e.action;
  return nullptr;
}

Grammar::Grammar(FILE* stream, ActionTable actions, core::Reporter& reporter)
    : arena_(GRAMMAR_ARENA_BLOCK), root_(newNodeCopy(arena_, "grammar", nullptr, nullptr)),
      actions_(std::move(actions)) {
  // The text read in memory, through a stream the reader can seek in.
  std::string text = stream != nullptr ? withoutComments(stream) : std::string();
  FILE* lines = text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r");
  int16_t status = GED_READ_MORE;
  while (root_ != nullptr && lines != nullptr && status == GED_READ_MORE) {
    GedNode* record = readRecord(arena_, lines, &status, GRAMMAR_RECORD_BUFFER, reporter);
    if (status == GED_READ_NONE || record == nullptr) break;
    addChildren(root_, record, -1);
  }
  if (lines != nullptr) std::fclose(lines);
}

bool Grammar::describes(GedNode* top) const {
  if (root_ == nullptr) return false;
  for (GedNode* g = root_->first_child; g != nullptr; g = g->next_sibling)
    if (findLine(g, top) != nullptr) return true;
  return false;
}

RenderContext::RenderContext(const Grammar& grammar, const GedFile* document, GrammarSurface* surface,
                             GedCharset charset, core::Reporter& reporter)
    : grammar_(grammar), document_(document), surface_(surface), charset_(charset), reporter_(reporter) {}

void RenderContext::loaded(GedNode* root, std::unique_ptr<core::Arena> arena) {
  loaded_[root] = std::move(arena);
}

bool RenderContext::release(GedNode* root) {
  auto it = loaded_.find(root);
  if (it == loaded_.end()) return false;
  released_.push_back(std::move(it->second));
  loaded_.erase(it);
  return true;
}

GedNode* findLine(GedNode* grammarNode, GedNode* dataParent) {
  for (GedNode* d = firstChildOf(dataParent); d != nullptr; d = d->next_sibling)
    if (compareTags(grammarNode, d) == 0) return d;
  for (GedNode* d = firstChildOf(dataParent); d != nullptr; d = d->next_sibling)
    if (compareWords(tagOf(d), "*") == 0) return d;
  return nullptr;
}

GedNode* findNextLine(GedNode* grammarNode, GedNode* data) {
  for (GedNode* d = nextSiblingOf(data); d != nullptr; d = d->next_sibling)
    if (compareTags(grammarNode, d) == 0) return d;
  return nullptr;
}

Next runAction(RenderContext& context, GedNode* data, char* args) {
  Action action = context.grammar().actions().find(args);
  if (action != nullptr) return action(context, data, args);
  raiseError(context.reporter(), GRAMMAR_ERR_UNKNOWN_KEYWORD);
  return Next::Fail;
}

Next runActions(RenderContext& context, GedNode* list, GedNode* data, char sign) {
  for (GedNode* g = list; g != nullptr; g = g->next_sibling) {
    if (!isActionLine(g) || tagOf(g)[0] != sign) continue;
    if (Next next = runAction(context, data, valueOf(g)); next != Next::GoOn) return next;
  }
  return Next::GoOn;
}

Next walk(RenderContext& context, GedNode* dataParent, GedNode* grammarList) {
  for (GedNode* g = grammarList; g != nullptr; g = g->next_sibling) {
    // A pattern that selects nothing (an action line among them) is passed over.
    GedNode* d = findLine(g, dataParent);
    if (d == nullptr || g->first_child == nullptr) continue;
    while (d != nullptr) {
      if (Next next = runActions(context, g->first_child, d, '-'); next != Next::GoOn) return next;
      if (Next next = walk(context, d, g->first_child); next != Next::GoOn) return next;
      // Taken before the after-actions: a shrink among them detaches d from its siblings.
      GedNode* following = findNextLine(g, d);
      if (Next next = runActions(context, g->first_child, d, '+'); next != Next::GoOn) return next;
      d = following;
    }
  }
  return Next::GoOn;
}

void renderRecord(RenderContext& context, const char* line) {
  GedNode* root = context.grammar().root();
  if (line == nullptr || root == nullptr) return;
  std::string copy(line);
  core::Arena arena(GRAMMAR_RENDER_ARENA_BLOCK);
  GedNode* record = fetchLabelled(context.document(), arena, copy.c_str(), context.reporter());
  GedNode* top = record != nullptr ? newNodeCopy(arena, "TOP", record, nullptr) : nullptr;
  if (top == nullptr || !context.grammar().describes(top)) {
    // Nothing to lay out (a record the grammar has no entry for): the view shows no other record.
    if (GrammarSurface* surface = context.surface()) surface->clearFields();
  } else if (walk(context, top, root->first_child) == Next::Fail) {
    throw core::Error("");           // what went wrong was shown where it happened
  }
  context.lists().flush(context.surface());
}

}  // namespace stirpex::grammar
