#include "toolkit/screen_text.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "core/charset.h"

using namespace stirpex::core;

namespace stirpex::toolkit {

namespace {

// One character as shown, and its columns (0 for a mark that rides on the character before it).
struct ShownChar {
  wchar_t wc;
  int columns;
};

}  // namespace

bool screenShows(char32_t cp) {
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  return cp <= 0x10FFFF && std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state) != static_cast<size_t>(-1);
}

namespace {

// The character for the terminal: "?" where the locale has no way to write it, or where
// it is no printing character.
ShownChar shown(uint32_t cp) {
  auto wc = static_cast<wchar_t>(cp);
  if (!screenShows(cp)) return {L'?', 1};
  if (isCombiningMark(cp)) return {wc, 0};
  const int columns = ::wcwidth(wc);
  if (columns < 0) return {L'?', 1};
  return {wc, columns};
}

// Calls fn(character) for each character of the text in order.
template <typename Fn>
void forEachShown(const std::string& utf8, Fn fn) {
  for (size_t i = 0; i < utf8.size();) fn(shown(utf8Next(utf8, &i)));
}

}  // namespace

finalcut::FString screenText(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  forEachShown(utf8, [&](ShownChar c) { out += c.wc; });
  return finalcut::FString{out};
}

int textScreenWidth(const std::string& utf8) {
  int columns = 0;
  forEachShown(utf8, [&](ShownChar c) { columns += c.columns; });
  return columns;
}

finalcut::FString screenColumns(const std::string& utf8, int first, int width) {
  std::wstring out;
  int column = 0;        // where the next character starts
  int used = 0;          // columns of out
  bool baseShown = false;  // the last spacing character went into out, so its marks go too
  bool full = false;
  forEachShown(utf8, [&](ShownChar c) {
    if (full) return;
    if (c.columns == 0) {
      if (baseShown) out += c.wc;
      return;
    }
    const int start = column;
    column += c.columns;
    baseShown = false;
    if (column <= first) return;  // left of the view
    if (start < first) {          // cut by the left edge
      const int blanks = std::min(column, first + width) - first;
      out.append(static_cast<size_t>(blanks), L' ');
      used += blanks;
      return;
    }
    if (column > first + width) {  // does not fit at the right edge
      full = true;
      return;
    }
    out += c.wc;
    used += c.columns;
    baseShown = true;
  });
  if (used < width) out.append(static_cast<size_t>(width - used), L' ');
  return finalcut::FString{out};
}

}  // namespace stirpex::toolkit
