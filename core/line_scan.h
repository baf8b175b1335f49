// The one reading of GEDCOM lines over bytes: which bytes end a line (LF, CR LF, a CR
// alone; the file viewer's text lines end at LF only), the UTF-8 byte-order mark, level
// numbers, the "@" that opens and closes an xref label, and the pieces into which a line
// too long for a reader's buffer is cut. Every reader of lines (the record reader, the
// index build, the tree input, the file viewer's line index) takes its decisions about
// bytes from here and keeps its own buffering. Header-only and inline: the index build and
// the tree input are the hot paths of large files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stirpex::core {

// True for the bytes that end a GEDCOM line: carriage return and line feed.
constexpr bool isLineEnd(int c) { return c == '\r' || c == '\n'; }
// True when a line ended by first also takes next: the LF of a CR LF pair.
constexpr bool endsPair(int first, int next) { return first == '\r' && next == '\n'; }
// True for the digits of a level number.
constexpr bool isLevelDigit(int c) { return c >= '0' && c <= '9'; }
// The level number with one more digit c, held at cap (a long run of digits never wraps).
constexpr int addLevelDigit(int level, int c, int cap) {
  level = level * 10 + (c - '0');
  return level > cap ? cap : level;
}
// The byte that opens and closes an xref label.
constexpr char XREF_MARK = '@';
// True for a blank or a tab, which part the fields of a line.
constexpr bool isFieldBlank(int c) { return c == ' ' || c == '\t'; }

// Bytes of the UTF-8 byte-order mark.
constexpr size_t BOM_SIZE = 3;
// BOM_SIZE when p[0, n) begins with a UTF-8 byte-order mark, else 0.
inline size_t bomLength(const void* bytes, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  return n >= BOM_SIZE && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? BOM_SIZE : 0;
}
// As bomLength on a NUL-terminated text.
inline size_t bomLength(const char* text) {
  return text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF' ? BOM_SIZE : 0;
}

// Index of the first CR or LF in p[0, n), or n; sixteen bytes at a time.
inline size_t findLineEnd(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < n; ++i)
    if (isLineEnd(p[i])) return i;
  return n;
}

// Index of the first "@" in p[0, n), or n.
inline size_t findXrefMark(const char* p, size_t n) {
  const void* at = std::memchr(p, XREF_MARK, n);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - p) : n;
}

// The line ends of a buffer, found 64 bytes at a time, for a scan that asks for the next one
// again and again a few bytes on: each block of 64 bytes is compared once, and a line end is
// then a bit of its mask.
class LineEnds {
 public:
  // Over p[0, n).
  void reset(const char* p, size_t n) {
    p_ = p;
    n_ = n;
    block_ = SIZE_MAX;
  }
  // Index of the first CR or LF in p[from, n), or n.
  size_t next(size_t from) {
    while (from < n_) {
      size_t block = from / 64;
      if (block != block_) {
        mask_ = blockMask(block * 64);
        block_ = block;
      }
      uint64_t rest = mask_ >> (from % 64);
      if (rest) return from + static_cast<size_t>(__builtin_ctzll(rest));
      from = (block + 1) * 64;
    }
    return n_;
  }

 private:
  // Bit i set when p[at + i] ends a line (bits past n clear).
  uint64_t blockMask(size_t at) const {
    uint64_t mask = 0;
#if defined(__SSE2__)
    if (at + 64 <= n_) {
      const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
      for (int i = 0; i < 4; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + at + 16 * i));
        unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        mask |= uint64_t(bits) << (16 * i);
      }
      return mask;
    }
#endif
    size_t end = at + 64 < n_ ? at + 64 : n_;
    for (size_t i = at; i < end; ++i)
      if (isLineEnd(p_[i])) mask |= uint64_t(1) << (i - at);
    return mask;
  }

  const char* p_ = nullptr;
  size_t n_ = 0;
  size_t block_ = SIZE_MAX;  // block of mask_
  uint64_t mask_ = 0;
};

// How a reader cuts lines: which bytes end one, and how long a line may be in its buffer.
struct LineRule {
  bool crEnds;      // CR, LF and CR LF end a line; false: LF alone (text files)
  size_t maxText;   // characters before the end; a longer line is cut into pieces this long
  size_t maxTaken;  // bytes a line takes at most with its end (an end that does not fit is the
                    // next piece's)
};

// One line as a rule cuts it from a run of bytes.
struct LineSpan {
  size_t text;   // characters of the line, its end not counted
  size_t taken;  // bytes the line takes, its end included; 0: more bytes are needed to tell
};

// The line at p as rule cuts it, of which avail bytes are at hand (eof: no more follow). A
// line without an end counts at the end when it holds a byte. Always inlined, so that a
// reader's constant rule leaves only its own tests in its scan loop.
[[gnu::always_inline]] inline LineSpan cutLine(const char* p, size_t avail, bool eof, const LineRule& rule) {
  if (avail == 0) return {0, 0};
  const size_t textCap = rule.maxText < rule.maxTaken - 1 ? rule.maxText : rule.maxTaken - 1;
  const size_t look = avail < textCap + 1 ? avail : textCap + 1;
  size_t i;
  if (rule.crEnds) {
    i = findLineEnd(p, look);
  } else {
    const void* nl = std::memchr(p, '\n', look);
    i = nl ? static_cast<size_t>(static_cast<const char*>(nl) - p) : look;
  }
  if (i < look) {
    size_t taken = i + 1;
    if (rule.crEnds && p[i] == '\r' && taken < rule.maxTaken) {
      if (taken < avail)
        taken += endsPair(p[i], p[taken]) ? 1 : 0;
      else if (!eof)
        return {0, 0};  // the byte after a CR tells whether it is a pair
    }
    return {i, taken};
  }
  // No end among the bytes a line may hold before it: a piece (an end right after a piece
  // that still fits belongs to it, and was looked at above).
  const size_t piece = rule.maxText < rule.maxTaken ? rule.maxText : rule.maxTaken;
  if (avail > textCap) return {piece, piece};
  if (eof) return {avail, avail};
  return {0, 0};  // a short line waits for its end
}

}  // namespace stirpex::core
