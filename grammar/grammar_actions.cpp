#include "grammar/grammar_actions.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/errors.h"
#include "core/node.h"
#include "core/pool.h"
#include "core/screen.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_fetch.h"
#include "grammar/grammar_list.h"
#include "grammar/grammar_surface.h"

namespace {

GedCharset displayCharset = GedCharset::Utf8;

// The decimal number written right after the first occurrence of letter, or fallback without one.
template <typename T>
T letterNumber(const char* args, char letter, T fallback) {
  const char* p = std::strchr(args, letter);
  if (p == nullptr) return fallback;
  long value = std::strtol(p + 1, nullptr, 10);
  return static_cast<T>(value);
}

// The pool of each record that expand loaded and shrink has not let go yet, by its root.
std::unordered_map<const GedNode*, GedPool*>& loadedRecords() {
  static std::unordered_map<const GedNode*, GedPool*> loaded;
  return loaded;
}

void recordLoaded(GedNode* root, GedPool* pool) { loadedRecords()[root] = pool; }

// Loads the record the pointer line names into a new pool and hangs it first under parent.
void loadUnder(GedNode* pointer, GedNode* parent) {
  GedPool* pool = ged_pool_create(GRAMMAR_LOAD_POOL_BLOCK, sizeof(GedNode));
  if (pool == nullptr) return;
  GedPoolScope scope(pool, true);
  GedNode* record = grammar_fetch_pointer(pointer);
  if (record == nullptr) return;
  recordLoaded(record, scope.keep());
  ged_add_children(parent, record, 1);
}

// The family's first line with the tag whose value is not the individual's own xref, or null.
GedNode* otherSpouse(GedNode* family, const char* tag, const char* ownXref) {
  char path[8];
  std::strncpy(path, tag, sizeof path - 1);
  path[sizeof path - 1] = '\0';
  GedNode* line = ged_find_path(family, path, 1);
  if (line == nullptr) return nullptr;
  const char* value = ged_value(line);
  if (ownXref != nullptr && std::strncmp(ownXref, value, std::strlen(value)) == 0) return nullptr;
  return line;
}

}  // namespace

GrammarViewArgs grammar_parse_view_args(GedNode* node, const char* args) {
  GrammarViewArgs v;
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
  if (std::strchr(a, 'v') != nullptr)
    v.text = ged_value(node) != nullptr ? ged_value(node) : "";
  else if (t != nullptr)
    v.text = t + 1;
  if (v.text.size() > GRAMMAR_TEXT_MAX) v.text.resize(GRAMMAR_TEXT_MAX);
  return v;
}

namespace stirpex {

int16_t label(GedNode* node, char* args) {
  GrammarSurface* surface = grammar_surface();
  if (surface == nullptr) return GRAMMAR_GO_ON;
  GrammarViewArgs v = grammar_parse_view_args(node, args);
  surface->addLabel(v.left, v.top, v.right, v.bottom, charset_decode(v.text.c_str(), displayCharset),
                    v.color == GRAMMAR_COLOR_TEXT);
  return GRAMMAR_GO_ON;
}

int16_t field(GedNode* node, char* args) {
  GrammarSurface* surface = grammar_surface();
  if (surface == nullptr) return GRAMMAR_GO_ON;
  GrammarViewArgs v = grammar_parse_view_args(node, args);
  std::string text = charset_decode(v.text.c_str(), displayCharset);
  surface->addField(v.left, v.top, v.right, v.bottom, text, static_cast<int>(charset_utf8_length(text)) + 1);
  return GRAMMAR_GO_ON;
}

int16_t delfields(GedNode*, char*) {
  grammar_lists_clear();
  if (grammar_surface() != nullptr) grammar_surface()->clearFields();
  return GRAMMAR_GO_ON;
}

int16_t expand(GedNode* node, char*) {
  if (node != nullptr) loadUnder(node, node);
  return GRAMMAR_GO_ON;
}

int16_t shrink(GedNode* node, char*) {
  auto loaded = loadedRecords().find(node);
  if (loaded == loadedRecords().end()) fatalError("Error in shrink().");
  GedPool* pool = loaded->second;
  loadedRecords().erase(loaded);
  ged_detach(node);
  // A walk may still stand on the record's nodes: their pool goes when the walk ends.
  grammar_release_pool(pool);
  return GRAMMAR_GO_ON;
}

int16_t expand_spouse(GedNode* node, char*) {
  GedNode* individual = ged_parent(ged_parent(node));
  if (node == nullptr || individual == nullptr) {
    fatalError("Error in expand_spouse().");
  }
  const char* own = ged_xref(individual);
  GedNode* spouse = otherSpouse(node, "HUSB", own);
  if (spouse == nullptr) spouse = otherSpouse(node, "WIFE", own);
  // A spouse pointer that names no record is passed over, as expand does.
  if (spouse != nullptr) loadUnder(spouse, node);
  return GRAMMAR_GO_ON;
}

}  // namespace stirpex

void grammar_register_actions() {
  grammar_register("field", stirpex::field);
  grammar_register("label", stirpex::label);
  grammar_register("delfields", stirpex::delfields);
  grammar_register("expand", stirpex::expand);
  grammar_register("shrink", stirpex::shrink);
  grammar_register("expand_spouse", stirpex::expand_spouse);
  grammar_register("list", stirpex::list);
  grammar_register("append", stirpex::append);
  grammar_register("first", stirpex::first);
}

void grammar_set_charset(GedCharset set) { displayCharset = set; }

GedCharset grammar_charset() { return displayCharset; }

std::vector<GedPool*> grammar_take_loaded_pools() {
  std::vector<GedPool*> pools;
  for (const auto& [root, pool] : loadedRecords()) pools.push_back(pool);
  loadedRecords().clear();
  return pools;
}
