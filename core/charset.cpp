#include "core/charset.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// A base letter and a combining mark that Unicode composes into one character.
struct Composition {
  uint16_t mark;
  char base;
  uint16_t composed;
};

// Precomposed Latin letters, sorted by mark and then base letter.
constexpr Composition kCompositions[] = {
#include "core/charset_compose.inc"
};

// ANSEL bytes 0xA1 to 0xCF that stand for one character (0 where unassigned).
constexpr uint16_t kAnselSpacing[0xD0 - 0xA0] = {
    0,      0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9,  // A0-A7
    0x00B7, 0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0,       // A8-AF
    0x02BB, 0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA,  // B0-B7
    0x0131, 0x00A3, 0x00F0, 0,      0x01A1, 0x01B0, 0x25A1, 0x25A0,  // B8-BF
    0x00B0, 0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF,  // C0-C7
    0x20AC, 0,      0,      0,      0,      0x0065, 0x006F, 0x00DF,  // C8-CF
};

// ANSEL combining marks 0xE0 to 0xFE as Unicode combining characters (0 where unassigned).
constexpr uint16_t kAnselMarks[0xFF - 0xE0] = {
    0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  // E0-E7
    0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  // E8-EF
    0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  // F0-F7
    0x031C, 0x032E, 0xFE22, 0xFE23, 0,      0,      0x0313,          // F8-FE
};

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at p (at most n bytes), or 0; its code point in *cp.
size_t utf8Sequence(const unsigned char* p, size_t n, uint32_t* cp) {
  unsigned char c = p[0];
  size_t len;
  uint32_t value;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if ((len == 3 && value < 0x800) || (len == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *cp = value;
  return len;
}

// The precomposed form of base with mark, or 0.
uint32_t compose(uint32_t base, uint32_t mark) {
  if (base > 0x7F) {
    // A composed letter may take a second mark only through its plain base; keep it simple.
    return 0;
  }
  auto it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions), Composition{0, 0, 0},
                             [&](const Composition& a, const Composition&) {
                               return a.mark < mark || (a.mark == mark && static_cast<unsigned char>(a.base) < base);
                             });
  if (it != std::end(kCompositions) && it->mark == mark && static_cast<unsigned char>(it->base) == base)
    return it->composed;
  return 0;
}

// Appends a base character with the marks that preceded it in ANSEL, composed where Unicode can.
void appendWithMarks(std::string& out, uint32_t base, const uint32_t* marks, size_t count) {
  size_t used = 0;
  if (count > 0) {
    uint32_t composed = compose(base, marks[0]);
    if (composed != 0) {
      base = composed;
      used = 1;
    }
  }
  appendUtf8(out, base);
  for (size_t i = used; i < count; ++i) appendUtf8(out, marks[i]);
}

std::string decodeUtf8(const unsigned char* p, size_t n) {
  std::string out;
  out.reserve(n);
  size_t i = 0;
  // A byte-order mark at the start is not shown.
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
  while (i < n) {
    uint32_t cp;
    size_t len = utf8Sequence(p + i, n - i, &cp);
    if (len == 0) {
      appendUtf8(out, p[i]);
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    }
  }
  return out;
}

std::string decodeLatin1(const unsigned char* p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) appendUtf8(out, p[i]);
  return out;
}

std::string decodeAnsel(const unsigned char* p, size_t n) {
  std::string out;
  out.reserve(n);
  uint32_t marks[8];
  size_t markCount = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    uint32_t mark = (c >= 0xE0 && c < 0xFF) ? kAnselMarks[c - 0xE0] : 0;
    if (mark != 0) {
      if (markCount < sizeof marks / sizeof marks[0]) marks[markCount++] = mark;
      continue;
    }
    uint32_t cp = c;
    if (c >= 0xA1 && c < 0xD0 && kAnselSpacing[c - 0xA0] != 0) cp = kAnselSpacing[c - 0xA0];
    // Bytes that ANSEL leaves unassigned keep their Latin-1 meaning.
    appendWithMarks(out, cp, marks, markCount);
    markCount = 0;
  }
  // Marks with no letter after them stand alone.
  for (size_t k = 0; k < markCount; ++k) appendUtf8(out, marks[k]);
  return out;
}

bool isCombining(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Code point of the UTF-8 sequence at s[i], advancing i (invalid bytes count as one character).
uint32_t nextCodePoint(const std::string& s, size_t* i) {
  uint32_t cp;
  size_t len = utf8Sequence(reinterpret_cast<const unsigned char*>(s.data()) + *i, s.size() - *i, &cp);
  if (len == 0) {
    cp = static_cast<unsigned char>(s[*i]);
    len = 1;
  }
  *i += len;
  return cp;
}

// Upper-case copy of a CHAR value's first word.
std::string firstWordUpper(const char* value) {
  std::string word;
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
  return word;
}

}  // namespace

GedCharset charset_from_name(const char* value) {
  if (value == nullptr) return GedCharset::Latin1;
  std::string word = firstWordUpper(value);
  if (word == "UTF-8" || word == "UTF8" || word == "ASCII" || word == "ANSI" || word == "US-ASCII")
    return GedCharset::Utf8;
  if (word == "ANSEL") return GedCharset::Ansel;
  return GedCharset::Latin1;
}

GedCharset charset_detect(FILE* stream) {
  if (stream == nullptr) return GedCharset::Latin1;
  long saved = std::ftell(stream);
  std::rewind(stream);
  GedCharset result = GedCharset::Latin1;
  bool bom = false;
  char line[512];
  // The header is the first record; its CHAR line is one level below it.
  for (int n = 0; n < 400 && std::fgets(line, sizeof line, stream) != nullptr; ++n) {
    char* p = line;
    if (n == 0 && std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
      bom = true;
      p += 3;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (n > 0 && p[0] == '0' && (p[1] == ' ' || p[1] == '\t')) break;
    if (p[0] == '1' && (p[1] == ' ' || p[1] == '\t')) {
      p += 2;
      while (*p == ' ' || *p == '\t') ++p;
      if (std::strncmp(p, "CHAR", 4) == 0 && (p[4] == ' ' || p[4] == '\t')) {
        result = charset_from_name(p + 5);
        break;
      }
    }
  }
  if (result == GedCharset::Latin1 && bom) result = GedCharset::Utf8;
  std::clearerr(stream);
  if (saved >= 0) std::fseek(stream, saved, SEEK_SET);
  return result;
}

GedCharset charset_detect_path(const char* path) {
  FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) return GedCharset::Latin1;
  GedCharset result = charset_detect(f);
  std::fclose(f);
  return result;
}

std::string charset_decode(const char* text, size_t len, GedCharset set) {
  if (text == nullptr) return std::string();
  auto p = reinterpret_cast<const unsigned char*>(text);
  switch (set) {
    case GedCharset::Utf8:
      return decodeUtf8(p, len);
    case GedCharset::Ansel:
      return decodeAnsel(p, len);
    case GedCharset::Latin1:
      break;
  }
  return decodeLatin1(p, len);
}

std::string charset_decode(const char* text, GedCharset set) {
  return text == nullptr ? std::string() : charset_decode(text, std::strlen(text), set);
}

std::string charset_utf8_or_latin1(const char* text, size_t len) {
  return text == nullptr ? std::string() : decodeUtf8(reinterpret_cast<const unsigned char*>(text), len);
}

uint32_t charset_utf8_next(const std::string& utf8, size_t* i) { return nextCodePoint(utf8, i); }

bool charset_is_combining(uint32_t cp) { return isCombining(cp); }

size_t charset_utf8_length(const std::string& utf8) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size();)
    if (!isCombining(nextCodePoint(utf8, &i))) ++count;
  return count;
}

std::vector<std::string> charset_utf8_chars(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t at = i;
    uint32_t cp = nextCodePoint(utf8, &i);
    if (isCombining(cp) && !out.empty())
      out.back().append(utf8, at, i - at);
    else
      out.push_back(utf8.substr(at, i - at));
  }
  return out;
}

std::string charset_utf8_slice(const std::string& utf8, size_t first, size_t count) {
  size_t column = 0, begin = utf8.size(), i = 0;
  // Columns are counted on spacing characters; a combining mark stays with the character before it.
  while (i < utf8.size()) {
    size_t at = i;
    uint32_t cp = nextCodePoint(utf8, &i);
    if (isCombining(cp)) continue;
    if (column == first) begin = at;
    if (column == first + count) return utf8.substr(begin, at - begin);
    ++column;
  }
  return begin < utf8.size() ? utf8.substr(begin) : std::string();
}
