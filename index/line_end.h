// The search for a line's end that the index build and the engine's input share: the first
// CR or LF of a run of bytes, sixteen bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Index of the first '\r' or '\n' in p[0, n), or n.
inline size_t ged_line_end(const char* p, size_t n) {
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
    if (p[i] == '\n' || p[i] == '\r') return i;
  return n;
}

// The line ends of a buffer, found 64 bytes at a time, for a scan that asks for the next one
// again and again a few bytes on: each block of 64 bytes is compared once, and a line end is
// then a bit of its mask.
class GedLineEnds {
 public:
  // Over p[0, n).
  void reset(const char* p, size_t n) {
    p_ = p;
    n_ = n;
    block_ = SIZE_MAX;
  }
  // Index of the first '\r' or '\n' in p[from, n), or n.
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
      if (p_[i] == '\n' || p_[i] == '\r') mask |= uint64_t(1) << (i - at);
    return mask;
  }

  const char* p_ = nullptr;
  size_t n_ = 0;
  size_t block_ = SIZE_MAX;  // block of mask_
  uint64_t mask_ = 0;
};
