// Copies of a few bytes whose count is known only at run time.
#pragma once

#include <cstddef>
#include <cstring>

namespace stirpex::core {

// Copies n bytes, most often a few dozen, in moves of fixed size: g++ turns a copy of
// unknown size into a string instruction, whose start costs more than a short copy. Reads
// and writes nothing outside the n bytes.
inline void copyShort(void* to, const void* from, size_t n) {
  auto* t = static_cast<char*>(to);
  const auto* f = static_cast<const char*>(from);
  for (; n >= 16; n -= 16, t += 16, f += 16) std::memcpy(t, f, 16);
  if (n >= 8) {
    std::memcpy(t, f, 8);
    std::memcpy(t + n - 8, f + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(t, f, 4);
    std::memcpy(t + n - 4, f + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) t[i] = f[i];
  }
}

}  // namespace stirpex::core
