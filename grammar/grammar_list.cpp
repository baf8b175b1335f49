/*
 * Collects list rows during the walk and draws them at flush, because only then is it known how
 * many entries compete for the space. The actions list and append hand decoded text to the
 * context's ListRows; append extends the row added last, so a list must run before it. The action
 * first runs another action only when no earlier sibling has the same tag.
 */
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

using namespace stirpex::core;

namespace stirpex::grammar {

std::string listMoreText(int hidden) { return "... and " + std::to_string(hidden) + " more"; }

void ListRows::add(int left, int top, int right, int bottom, const std::string& text) {
  last_ = nullptr;
  for (Region& r : regions_)
    if (r.left == left && r.top == top && r.right == right && r.bottom == bottom) last_ = &r;
  if (last_ == nullptr) {
    regions_.push_back(Region{left, top, right, bottom, {}});
    // push_back may move the regions, so the pointer is taken afresh after it.
    last_ = &regions_.back();
  }
  last_->rows.push_back(text);
}

void ListRows::append(const std::string& separator, const std::string& text) {
  if (last_ == nullptr || last_->rows.empty() || text.empty()) return;
  std::string& row = last_->rows.back();
  // With separator "," the row "Paris" and the text "France" give "Paris, France"; an empty row
  // takes the text alone.
  if (!row.empty()) row += separator.empty() ? " " : separator + " ";
  row += text;
}

void ListRows::clear() {
  regions_.clear();
  last_ = nullptr;
}

void ListRows::flush(GrammarSurface* surface) {
  for (const Region& r : regions_) {
    if (surface == nullptr) break;
    // A row that nothing was put into (a family without a second spouse) is no entry.
    std::vector<const std::string*> entries;
    for (const std::string& row : r.rows)
      if (!row.empty()) entries.push_back(&row);
    const int bottom = std::min(r.bottom, surface->rowLimit());
    if (bottom <= r.top && r.bottom > r.top) continue;  // the surface ends above the list
    // A rectangle without height still counts as one row.
    size_t rows = bottom > r.top ? static_cast<size_t>(bottom - r.top) : 1;
    // From top 13 to bottom 21 there are 8 rows: 8 entries all show, while 10 show 7 and "... and
    // 3 more".
    size_t shown = entries.size() <= rows || rows == 1 ? std::min(rows, entries.size()) : rows - 1;
    for (size_t i = 0; i < shown; ++i) {
      int y = r.top + static_cast<int>(i);
      surface->addLabel(r.left, y, r.right, y + 1, *entries[i], false);
    }
    if (shown < entries.size() && rows > 1) {
      int y = r.top + static_cast<int>(shown);
      surface->addLabel(r.left, y, r.right, y + 1, listMoreText(static_cast<int>(entries.size() - shown)), false);
    }
  }
  clear();
}

Next list(RenderContext& context, GedNode* node, char* args) {
  ViewArgs v = parseViewArgs(node, args);
  const char* a = std::strchr(args, ' ');
  // parseViewArgs gives a blank when there is neither v nor t, which flush would count as an
  // entry; the row must be truly empty to be left out unless append fills it.
  bool hasText = a != nullptr && (std::strchr(a, 'v') != nullptr || std::strchr(a, 't') != nullptr);
  std::string text = hasText ? decodeToUtf8(v.text.c_str(), context.charset()) : std::string();
  context.lists().add(v.left, v.top, v.right, v.bottom, text);
  return Next::GoOn;
}

Next append(RenderContext& context, GedNode* node, char* args) {
  const std::string value = shownValue(node);
  if (value.empty()) return Next::GoOn;
  const char* separator = nextWord(args);
  std::string sep = separator != nullptr ? separator : "";
  while (!sep.empty() && isSpace(static_cast<unsigned char>(sep.back()))) sep.pop_back();
  std::string text = decodeToUtf8(value.c_str(), context.charset());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  context.lists().append(sep, text);
  return Next::GoOn;
}

Next first(RenderContext& context, GedNode* node, char* args) {
  char* action = nextWord(args);
  if (action == nullptr || node == nullptr) return Next::GoOn;
  for (GedNode* s = firstChildOf(parentOf(node)); s != nullptr && s != node; s = s->next_sibling)
    if (compareTags(s, node) == 0) return Next::GoOn;
  // The rest starts with the inner action's keyword, so that action sees its arguments as if it
  // had been called directly.
  return runAction(context, node, action);
}

}  // namespace stirpex::grammar
