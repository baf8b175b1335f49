// The 64-bit FNV-1a hash of a byte string, for the in-memory helpers of the
// tables (key filters, remembered places, the visited set's slots).
#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit FNV-1a of the n bytes at p.
inline uint64_t ged_fnv1a(const void* p, size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  uint64_t h = 14695981039346656037ull;  // the FNV offset basis
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}
