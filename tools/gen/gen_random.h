// The generator's source of chance: SplitMix64, the same numbers for the same
// seed on every machine and compiler (the standard library's distributions
// are not portable, so the bounded draws are made here too).
#pragma once

#include <cstdint>

namespace stirpex::gen {

class GenRandom {
 public:
  explicit GenRandom(uint64_t seed) : state_(seed) {}
  // The next 64 random bits.
  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ull); }
  // A number from 0 to n - 1 (0 when n is 0).
  uint32_t below(uint32_t n) { return uint32_t((unsigned __int128)next() * n >> 64); }
  // True with the chance of perMille in a thousand.
  bool chance(uint32_t perMille) { return below(1000) < perMille; }
  // The SplitMix64 finaliser: a fixed scramble of x, for draws tied to a number.
  static uint64_t mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }

 private:
  uint64_t state_;
};

}  // namespace stirpex::gen
