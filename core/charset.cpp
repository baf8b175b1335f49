#include "core/charset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>

#include "core/file_names.h"
#include "core/line_scan.h"

namespace stirpex::core {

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

// The code point shown for cp: a control character (C0, DEL, C1) becomes a visible
// sign (the Control Pictures for C0 and DEL, U+FFFD for C1), so that no text of a file
// can move the cursor, change colours or retitle the terminal.
uint32_t visible(uint32_t cp) {
  if (cp < 0x20) return 0x2400 + cp;
  if (cp == 0x7F) return 0x2421;
  if (cp >= 0x80 && cp < 0xA0) return 0xFFFD;
  return cp;
}

void appendVisible(std::string& out, uint32_t cp) { appendUtf8(out, visible(cp)); }

std::string decodeBytes(const unsigned char* p, size_t n, const uint32_t* table) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) appendVisible(out, table[p[i]]);
  return out;
}

// Past a UTF-8 byte-order mark at the start, which is not shown.
size_t afterBom(const unsigned char* p, size_t n) { return bomLength(p, n); }

// UTF-8; a byte that is no part of a valid sequence is read through fallback (Windows-1252).
std::string decodeUtf8(const unsigned char* p, size_t n, const uint32_t* fallback) {
  std::string out;
  out.reserve(n);
  for (size_t i = afterBom(p, n); i < n;) {
    uint32_t cp;
    size_t len = utf8Sequence(p + i, n - i, &cp);
    if (len == 0) {
      cp = fallback[p[i]];
      len = 1;
    }
    appendVisible(out, cp);
    i += len;
  }
  return out;
}

bool validUtf8(const unsigned char* p, size_t n) {
  uint32_t cp;
  for (size_t i = 0, len; i < n; i += len)
    if ((len = utf8Sequence(p + i, n - i, &cp)) == 0) return false;
  return true;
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
    appendWithMarks(out, visible(cp), marks, markCount);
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

// A CHAR value in capitals without blanks, hyphens, underscores and dots ("UTF-8" is UTF8).
std::string normalName(const char* value) {
  std::string name;
  for (const char* p = value; *p && *p != '\r' && *p != '\n'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '.') continue;
    name += static_cast<char>(std::toupper(c));
  }
  return name;
}

// The level of a header line and its text after the level's blank, or -1.
int headerLevel(const std::string& line, std::string* text) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
  int level = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && level < 100; ++i)
    level = level * 10 + (line[i] - '0');
  if (i >= line.size() || (line[i] != ' ' && line[i] != '\t')) return -1;
  size_t at = line.find_first_not_of(" \t", i);
  *text = at == std::string::npos ? std::string() : line.substr(at);
  return level;
}

// Bytes of a file's start that the detection reads for its header.
constexpr size_t kHeaderBytes = 64 * 1024;

}  // namespace

GedCharset charsetFromName(const char* value) {
  if (value == nullptr) return GedCharset::Undeclared;
  // Names held in the table itself, so that it needs no relocation and is read-only data.
  static constexpr struct {
    char name[12];
    GedCharset set;
  } kNames[] = {
      // UNICODE and UTF-16 name files that were transcoded to UTF-8 when opened.
      {"UTF8", GedCharset::Utf8},           {"UNICODE", GedCharset::Utf8},
      {"UTF16", GedCharset::Utf8},          {"ASCII", GedCharset::Utf8},
      {"USASCII", GedCharset::Utf8},        {"ANSIX34", GedCharset::Utf8},
      {"ANSEL", GedCharset::Ansel},         {"ANSI", GedCharset::Windows1252},
      {"WINDOWS1252", GedCharset::Windows1252}, {"CP1252", GedCharset::Windows1252},
      {"ISO88591", GedCharset::Windows1252},  {"LATIN1", GedCharset::Windows1252},
      {"IBMPC", GedCharset::Cp437},         {"IBMWINDOWS", GedCharset::Cp437},
      {"IBMDOS", GedCharset::Cp437},        {"CP437", GedCharset::Cp437},
      {"IBM437", GedCharset::Cp437},        {"MACINTOSH", GedCharset::MacRoman},
      {"MACROMAN", GedCharset::MacRoman},
  };
  std::string name = normalName(value);
  for (const auto& n : kNames)
    if (name == n.name) return n.set;
  return GedCharset::Undeclared;
}

GedCharset detectCharset(FILE* stream) {
  if (stream == nullptr) return GedCharset::Undeclared;
  long saved = std::ftell(stream);
  std::rewind(stream);
  std::string head(kHeaderBytes, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), stream));
  std::clearerr(stream);
  if (saved >= 0) std::fseek(stream, saved, SEEK_SET);
  auto bytes = reinterpret_cast<const unsigned char*>(head.data());
  if (afterBom(bytes, head.size()) > 0) return GedCharset::Utf8;
  // The header is the first record; its CHAR line is one level below it. Lines end in
  // CR, LF or CR LF, as the walk reads them.
  bool inHeader = false;
  for (size_t start = 0; start < head.size();) {
    size_t end = start + findLineEnd(head.data() + start, head.size() - start);
    std::string text;
    int level = headerLevel(head.substr(start, end - start), &text);
    start = end + 1;
    if (level == 0 && inHeader) break;
    inHeader = inHeader || level >= 0;
    if (level == 1 && text.compare(0, 4, "CHAR") == 0 && (text.size() == 4 || text[4] == ' ' || text[4] == '\t'))
      return charsetFromName(text.c_str() + 4);
  }
  return GedCharset::Undeclared;
}

GedCharset detectCharsetOfPath(const char* path) {
  // A folder or a pipe is not read here (a pipe's opening would wait): the index build says why.
  FILE* f = path != nullptr && unreadableKind(path).empty() ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) return GedCharset::Undeclared;
  GedCharset result = detectCharset(f);
  std::fclose(f);
  return result;
}

std::string decodeToUtf8(const char* text, size_t len, GedCharset set) {
  if (text == nullptr) return std::string();
  auto p = reinterpret_cast<const unsigned char*>(text);
  // Valid UTF-8 and ANSEL need no byte table: most texts are decoded without one.
  if (set == GedCharset::Ansel) return decodeAnsel(p, len);
  if ((set == GedCharset::Utf8 || set == GedCharset::Undeclared) && validUtf8(p, len)) return decodeUtf8(p, len, nullptr);
  return CharsetDecoder(set).decode(text, len);
}

std::string decodeToUtf8(const char* text, GedCharset set) {
  return text == nullptr ? std::string() : decodeToUtf8(text, std::strlen(text), set);
}

namespace {

// The iconv name of the set whose bytes the table maps: the single-byte sets, and
// Windows-1252 for the bytes of a UTF-8 text that are no part of a valid sequence.
const char* iconvName(GedCharset set) {
  switch (set) {
    case GedCharset::Cp437:
      return "IBM437";
    case GedCharset::MacRoman:
      return "MACINTOSH";
    default:
      return "CP1252";
  }
}

// Code point of the UTF-32LE character at o.
uint32_t utf32At(const unsigned char* o) { return o[0] | (o[1] << 8) | (o[2] << 16) | (uint32_t(o[3]) << 24); }

// The code point of byte b through cd, or U+FFFD when the set gives it none or more than one.
uint32_t convertByte(iconv_t cd, unsigned char b) {
  char in = static_cast<char>(b);
  unsigned char out[8];
  char* ip = &in;
  char* op = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) || sizeof out - outLeft != 4) return 0xFFFD;
  return utf32At(out);
}

}  // namespace

CharsetDecoder::CharsetDecoder(GedCharset set) : set_(set) {
  for (uint32_t b = 0; b < 256; ++b) table_[b] = b;  // Latin-1 when the C library lacks the set
  if (set == GedCharset::Ansel) return;
  iconv_t cd = iconv_open("UTF-32LE", iconvName(set));
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  // The 256 bytes go through in one conversion, resumed past each byte iconv refuses (one
  // the set leaves undefined, U+FFFD); should a byte give other than one character, it and
  // the bytes after it go one at a time.
  char in[256];
  for (uint32_t b = 0; b < 256; ++b) in[b] = static_cast<char>(b);
  unsigned char out[sizeof in * 4];
  size_t done = 0;
  while (done < sizeof in) {
    char* ip = in + done;
    char* op = reinterpret_cast<char*>(out + 4 * done);
    size_t inLeft = sizeof in - done, outLeft = sizeof out - 4 * done;
    bool whole = iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<size_t>(-1);
    bool refused = !whole && errno == EILSEQ;
    size_t converted = static_cast<size_t>(ip - in);
    if (reinterpret_cast<unsigned char*>(op) != out + 4 * converted) break;
    for (; done < converted; ++done) table_[done] = utf32At(out + 4 * done);
    if (!refused) break;
    table_[done++] = 0xFFFD;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  for (; done < sizeof in; ++done) table_[done] = convertByte(cd, static_cast<unsigned char>(done));
  iconv_close(cd);
}

std::string CharsetDecoder::decode(const char* text, size_t len) const {
  if (text == nullptr) return std::string();
  auto p = reinterpret_cast<const unsigned char*>(text);
  switch (set_) {
    case GedCharset::Utf8:
      return decodeUtf8(p, len, table_);
    case GedCharset::Ansel:
      return decodeAnsel(p, len);
    case GedCharset::Undeclared:
      if (validUtf8(p, len)) return decodeUtf8(p, len, table_);
      break;
    case GedCharset::Windows1252:
    case GedCharset::Cp437:
    case GedCharset::MacRoman:
      break;
  }
  return decodeBytes(p, len, table_);
}

uint32_t utf8Next(const std::string& utf8, size_t* i) { return nextCodePoint(utf8, i); }

bool isCombiningMark(uint32_t cp) { return isCombining(cp); }

size_t utf8Length(const std::string& utf8) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size();)
    if (!isCombining(nextCodePoint(utf8, &i))) ++count;
  return count;
}

std::vector<std::string> utf8Chars(const std::string& utf8) {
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

std::string utf8Slice(const std::string& utf8, size_t first, size_t count) {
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

}  // namespace stirpex::core
