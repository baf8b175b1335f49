#include "core/name_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace stirpex::core {

namespace {

struct FoldEntry {
  uint32_t code;
  const char* folded;  // UTF-8
};

// Every character of the Latin, Greek and Cyrillic blocks that folding changes, by code point.
const FoldEntry kFolds[] = {
#include "core/name_fold_table.inc"
};

// The next code point of the text from *at on, or -1 for a byte that starts no valid
// UTF-8 sequence (passed over, one byte).
long nextCode(std::string_view text, size_t* at) {
  unsigned char c = static_cast<unsigned char>(text[*at]);
  size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return -1;
  }
  long code = length == 1 ? c : c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char d = static_cast<unsigned char>(text[*at + i]);
    if ((d & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    code = (code << 6) | (d & 0x3F);
  }
  *at += length;
  return code;
}

// Appends one byte to out, white space and slashes as one blank, capitals made small.
inline void putByte(std::string& out, char c) {
  if (c == '/' || c == ' ' || (c >= '\t' && c <= '\r')) {
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
  } else {
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
}

// Appends text to out, turning white space and slashes into one blank.
void put(std::string& out, std::string_view text) {
  for (char c : text) putByte(out, c);
}

}  // namespace

std::string foldName(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    // The table changes no ASCII character: most names need no look-up.
    if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      if (utf8[at] != 0) putByte(out, utf8[at]);
      ++at;
      continue;
    }
    size_t start = at;
    long code = nextCode(utf8, &at);
    if (code < 0 || code == 0) continue;
    auto entry = std::lower_bound(std::begin(kFolds), std::end(kFolds), static_cast<uint32_t>(code),
                                  [](const FoldEntry& e, uint32_t c) { return e.code < c; });
    if (entry != std::end(kFolds) && entry->code == code)
      put(out, entry->folded);
    else
      put(out, utf8.substr(start, at - start));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace stirpex::core
