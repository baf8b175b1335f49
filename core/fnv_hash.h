// The 64-bit FNV-1a hash of a byte string, for the in-memory helpers of the
// tables (key filters, remembered places, the visited set's slots). It starts
// from 1469598103934665603, not from the published offset basis
// 14695981039346656037: with the published one the remembered places of
// sequential xrefs (I1, I2...) collide more, and looking up every record of a
// 200,000-record file takes 31 ms instead of 18 (index_build_bench).
#pragma once

#include <cstddef>
#include <cstdint>

namespace stirpex::core {

// 64-bit FNV-1a of the n bytes at p.
inline uint64_t fnv1a(const void* p, size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

}  // namespace stirpex::core
