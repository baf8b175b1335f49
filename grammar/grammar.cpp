#include "grammar/grammar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/node.h"
#include "core/pool.h"
#include "core/reader.h"
#include "core/text.h"
#include "index/ged_file.h"
#include "grammar/grammar_fetch.h"
#include "grammar/grammar_list.h"
#include "grammar/grammar_surface.h"

namespace {

struct KeywordEntry {
  char keyword[GRAMMAR_KEYWORD_FIELD];
  GrammarAction action;
};

KeywordEntry registry[GRAMMAR_MAX_KEYWORDS];
int registryCount = 0;
GedNode* grammarRoot = nullptr;

// True when the node is an action line: its tag begins with "-" or "+".
bool isActionLine(GedNode* node) {
  const char* tag = ged_tag(node);
  return tag != nullptr && (tag[0] == '-' || tag[0] == '+');
}

}  // namespace

int grammar_register(const char* keyword, GrammarAction action) {
  if (keyword == nullptr || std::strlen(keyword) >= GRAMMAR_KEYWORD_FIELD - 1) return 2;
  if (registryCount >= GRAMMAR_MAX_KEYWORDS) return 3;
  std::strcpy(registry[registryCount].keyword, keyword);
  registry[registryCount].action = action;
  ++registryCount;
  return 0;
}

int grammar_lookup(const char* text) {
  for (int i = 0; i < registryCount; ++i)
    if (ged_word_cmp(registry[i].keyword, text) == 0) return i;
  return registryCount;
}

int grammar_keyword_count() { return registryCount; }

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

GedNode* grammar_load(FILE* stream, GedPool** pool) {
  GedPool* own = ged_pool_create(GRAMMAR_POOL_BLOCK, sizeof(GedNode));
  if (pool != nullptr) *pool = own;
  if (own == nullptr) return nullptr;
  GedPoolScope scope(own);
  GedNode* root = ged_node_new_copy("grammar", nullptr, nullptr);
  // The text read in memory, through a stream the reader can seek in.
  std::string text = stream != nullptr ? withoutComments(stream) : std::string();
  FILE* lines = text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r");
  int16_t status = GED_READ_MORE;
  while (root != nullptr && lines != nullptr && status == GED_READ_MORE) {
    GedNode* record = ged_read_record(lines, &status, GRAMMAR_RECORD_BUFFER);
    if (status == GED_READ_NONE || record == nullptr) break;
    ged_add_children(root, record, -1);
  }
  if (lines != nullptr) std::fclose(lines);
  return root;
}

void grammar_free(GedPool* pool) {
  if (pool == nullptr) return;
  GedPoolScope gone(pool, true);
}

GedNode* grammar_find(GedNode* grammar_node, GedNode* data_parent) {
  for (GedNode* d = ged_first_child(data_parent); d != nullptr; d = d->next_sibling)
    if (ged_tag_cmp(grammar_node, d) == 0) return d;
  for (GedNode* d = ged_first_child(data_parent); d != nullptr; d = d->next_sibling)
    if (ged_word_cmp(ged_tag(d), "*") == 0) return d;
  return nullptr;
}

GedNode* grammar_find_next(GedNode* grammar_node, GedNode* data) {
  for (GedNode* d = ged_next_sibling(data); d != nullptr; d = d->next_sibling)
    if (ged_tag_cmp(grammar_node, d) == 0) return d;
  return nullptr;
}

int16_t grammar_run_action(GedNode* data, char* args) {
  int entry = grammar_lookup(args);
  if (entry >= registryCount) return ged_error(GRAMMAR_ERR_UNKNOWN_KEYWORD, data);
  int16_t result = registry[entry].action(data, args);
  if (result == GRAMMAR_EXIT) ged_fatal_exit();
  return result;
}

int16_t grammar_run_actions(GedNode* list, GedNode* data, char sign) {
  int16_t result = GRAMMAR_GO_ON;
  for (GedNode* g = list; g != nullptr; g = g->next_sibling) {
    if (!isActionLine(g) || ged_tag(g)[0] != sign) continue;
    result = grammar_run_action(data, ged_value(g));
    if (result >= GRAMMAR_STOP) return result;
  }
  return result;
}

namespace {

// Depth of running walks, and pools whose release waits for the outermost to end.
int walkDepth = 0;
std::vector<GedPool*> pendingPools;

// Walks the grammar lines over the children of data_parent (the recursion of grammar_walk).
int16_t walkLevel(GedNode* data_parent, GedNode* grammar_list);

}  // namespace

void grammar_release_pool(GedPool* pool) {
  if (walkDepth > 0) {
    pendingPools.push_back(pool);
    return;
  }
  grammar_free(pool);
}

// Counts a running walk; the outermost releases the waiting pools when it ends, however it ends.
struct WalkScope {
  WalkScope() { ++walkDepth; }
  ~WalkScope() {
    if (--walkDepth > 0) return;
    std::vector<GedPool*> pools;
    pools.swap(pendingPools);
    for (GedPool* pool : pools) grammar_free(pool);
  }
};

int16_t grammar_walk(GedNode* data_parent, GedNode* grammar_list) {
  WalkScope scope;
  return walkLevel(data_parent, grammar_list);
}

namespace {

int16_t walkLevel(GedNode* data_parent, GedNode* grammar_list) {
  int16_t result = GRAMMAR_GO_ON;
  for (GedNode* g = grammar_list; g != nullptr; g = g->next_sibling) {
    GedNode* d = grammar_find(g, data_parent);
    if (d == nullptr) {
      result = ged_error(GRAMMAR_ERR_NO_MATCH, data_parent);
      if (result >= GRAMMAR_STOP) return result;
      continue;
    }
    if (g->first_child == nullptr) continue;
    while (d != nullptr) {
      result = grammar_run_actions(g->first_child, d, '-');
      if (result >= GRAMMAR_STOP) return result;
      result = walkLevel(d, g->first_child);
      if (result >= GRAMMAR_STOP) return result;
      // Taken before the after-actions: a shrink among them detaches d from its siblings.
      GedNode* next = grammar_find_next(g, d);
      result = grammar_run_actions(g->first_child, d, '+');
      if (result >= GRAMMAR_STOP) return result;
      d = next;
    }
  }
  return result;
}

}  // namespace

void grammar_set_root(GedNode* root) { grammarRoot = root; }

void render_record(const char* line) {
  if (line == nullptr || grammarRoot == nullptr) return;
  std::string copy(line);
  GedPool* pool = ged_pool_create(GRAMMAR_RENDER_POOL_BLOCK, sizeof(GedNode));
  if (pool == nullptr) return;
  GedPoolScope scope(pool, true);
  GedNode* record = grammar_fetch_labelled(copy.c_str());
  GedNode* top = record != nullptr ? ged_node_new_copy("TOP", record, nullptr) : nullptr;
  if (top == nullptr || !grammar_describes(top)) {
    // Nothing to lay out (a record the grammar has no entry for): the view shows no other record.
    if (GrammarSurface* surface = grammar_surface()) surface->clearFields();
  } else if (grammar_walk(top, grammarRoot->first_child) >= GRAMMAR_FATAL) {
    ged_fatal_exit();
  }
  grammar_lists_flush();
}

bool grammar_describes(GedNode* top) {
  if (grammarRoot == nullptr) return false;
  for (GedNode* g = grammarRoot->first_child; g != nullptr; g = g->next_sibling)
    if (grammar_find(g, top) != nullptr) return true;
  return false;
}
