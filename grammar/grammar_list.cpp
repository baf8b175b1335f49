#include "grammar/grammar_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/charset.h"
#include "core/node.h"
#include "core/text.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"

namespace {

struct ListRegion {
  int left, top, right, bottom;
  std::vector<std::string> rows;
};

std::vector<ListRegion> regions;
ListRegion* lastRegion = nullptr;

}  // namespace

std::string grammar_list_more(int hidden) { return "... and " + std::to_string(hidden) + " more"; }

void grammar_list_add(int left, int top, int right, int bottom, const std::string& text) {
  lastRegion = nullptr;
  for (ListRegion& r : regions)
    if (r.left == left && r.top == top && r.right == right && r.bottom == bottom) lastRegion = &r;
  if (lastRegion == nullptr) {
    regions.push_back(ListRegion{left, top, right, bottom, {}});
    lastRegion = &regions.back();
  }
  lastRegion->rows.push_back(text);
}

void grammar_list_append(const std::string& separator, const std::string& text) {
  if (lastRegion == nullptr || lastRegion->rows.empty() || text.empty()) return;
  std::string& row = lastRegion->rows.back();
  if (!row.empty()) row += separator.empty() ? " " : separator + " ";
  row += text;
}

void grammar_lists_clear() {
  regions.clear();
  lastRegion = nullptr;
}

void grammar_lists_flush() {
  GrammarSurface* surface = grammar_surface();
  for (const ListRegion& r : regions) {
    if (surface == nullptr) break;
    // A row that nothing was put into (a family without a second spouse) is no entry.
    std::vector<const std::string*> entries;
    for (const std::string& row : r.rows)
      if (!row.empty()) entries.push_back(&row);
    const int bottom = std::min(r.bottom, surface->rowLimit());
    if (bottom <= r.top && r.bottom > r.top) continue;  // the surface ends above the list
    size_t rows = bottom > r.top ? static_cast<size_t>(bottom - r.top) : 1;
    size_t shown = entries.size() <= rows || rows == 1 ? std::min(rows, entries.size()) : rows - 1;
    for (size_t i = 0; i < shown; ++i) {
      int y = r.top + static_cast<int>(i);
      surface->addLabel(r.left, y, r.right, y + 1, *entries[i], false);
    }
    if (shown < entries.size() && rows > 1) {
      int y = r.top + static_cast<int>(shown);
      surface->addLabel(r.left, y, r.right, y + 1, grammar_list_more(static_cast<int>(entries.size() - shown)), false);
    }
  }
  grammar_lists_clear();
}

namespace stirpex {

int16_t list(GedNode* node, char* args) {
  GrammarViewArgs v = grammar_parse_view_args(node, args);
  const char* a = std::strchr(args, ' ');
  bool hasText = a != nullptr && (std::strchr(a, 'v') != nullptr || std::strchr(a, 't') != nullptr);
  std::string text = hasText ? charset_decode(v.text.c_str(), grammar_charset()) : std::string();
  grammar_list_add(v.left, v.top, v.right, v.bottom, text);
  return GRAMMAR_GO_ON;
}

int16_t append(GedNode* node, char* args) {
  const char* value = ged_value(node);
  if (value == nullptr || *value == '\0') return GRAMMAR_GO_ON;
  const char* separator = ged_next_word(args);
  std::string sep = separator != nullptr ? separator : "";
  while (!sep.empty() && ged_is_space(static_cast<unsigned char>(sep.back()))) sep.pop_back();
  std::string text = charset_decode(value, grammar_charset());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  grammar_list_append(sep, text);
  return GRAMMAR_GO_ON;
}

int16_t first(GedNode* node, char* args) {
  char* action = ged_next_word(args);
  if (action == nullptr || node == nullptr) return GRAMMAR_GO_ON;
  for (GedNode* s = ged_first_child(ged_parent(node)); s != nullptr && s != node; s = s->next_sibling)
    if (ged_tag_cmp(s, node) == 0) return GRAMMAR_GO_ON;
  return grammar_run_action(node, action);
}

}  // namespace stirpex
