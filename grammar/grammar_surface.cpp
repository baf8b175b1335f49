#include "grammar/grammar_surface.h"

#include <algorithm>

#include "core/charset.h"

using namespace stirpex::core;

namespace stirpex::grammar {

namespace {

// Splits a UTF-8 text into its characters (a combining mark stays with the one before it).
std::vector<std::string> characters(const std::string& utf8) { return utf8Chars(utf8); }

std::string join(const std::vector<std::string>& chars, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < chars.size(); ++i) s += chars[i];
  return s;
}

}  // namespace

std::vector<std::string> wrapText(const std::string& utf8, int width, int rows) {
  std::vector<std::string> lines;
  if (width <= 0 || rows <= 0) return lines;
  std::vector<std::string> chars = characters(utf8);
  size_t w = static_cast<size_t>(width), i = 0;
  while (i < chars.size() && lines.size() < static_cast<size_t>(rows)) {
    size_t end = i;
    while (end < chars.size() && end - i < w && chars[end] != "\n") ++end;
    size_t next = end;
    bool skipBlanks = true;
    if (end < chars.size() && chars[end] == "\n") {
      next = end + 1;
      skipBlanks = false;
    } else if (end < chars.size() && chars[end] != " ") {
      // The line would cut a word: break after its last blank when there is one.
      size_t blank = end;
      while (blank > i && chars[blank - 1] != " ") --blank;
      if (blank > i) end = next = blank;
    }
    while (end > i && chars[end - 1] == " ") --end;
    lines.push_back(join(chars, i, end));
    i = next;
    while (skipBlanks && i < chars.size() && chars[i] == " ") ++i;
  }
  return lines;
}

GrammarGrid::GrammarGrid() { clearFields(); }

void GrammarGrid::put(int row, int left, int right, const std::string& text) {
  if (row < 0 || row >= RECORD_VIEW_HEIGHT) return;
  std::vector<std::string> chars = characters(text);
  for (size_t k = 0; k < chars.size(); ++k) {
    long col = static_cast<long>(left) + static_cast<long>(k);
    if (col >= right || col >= RECORD_VIEW_WIDTH) break;
    if (col >= 0) cells_[row][col] = chars[k];
  }
}

void GrammarGrid::blank(int left, int top, int right, int bottom) {
  // Only the part of the rectangle that lies on the grid.
  for (int row = std::max(top, 0); row < std::min(bottom, RECORD_VIEW_HEIGHT); ++row)
    for (int col = std::max(left, 0); col < std::min(right, RECORD_VIEW_WIDTH); ++col) cells_[row][col] = " ";
}

void GrammarGrid::addLabel(int left, int top, int right, int bottom, const std::string& text, bool) {
  // A static text covers its whole rectangle, so it hides what lies beneath.
  blank(left, top, right, bottom);
  std::vector<std::string> lines = wrapText(text, right - left, bottom - top);
  for (size_t k = 0; k < lines.size() && top + static_cast<long>(k) < RECORD_VIEW_HEIGHT; ++k)
    put(top + static_cast<int>(k), left, right, lines[k]);
}

void GrammarGrid::addField(int left, int top, int right, int bottom, const std::string& text, int) {
  // An input line shows one line of its text between its first and last cells (its arrows).
  if (bottom <= top || right <= left) return;
  blank(left, top, right, top + 1);
  put(top, left + 1, right - 1, text);
}

void GrammarGrid::clearFields() {
  cells_.assign(RECORD_VIEW_HEIGHT, std::vector<std::string>(RECORD_VIEW_WIDTH, " "));
}

std::vector<std::string> GrammarGrid::rows() const {
  std::vector<std::string> out;
  for (const auto& row : cells_) {
    std::string line;
    for (const auto& cell : row) line += cell;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace stirpex::grammar
