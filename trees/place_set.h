// A set of places in the GEDCOM file (see TreeInput), in process memory: the
// omit set of a split, which holds the pointer lines that the new file drops.
// Open addressing over a power-of-two table, 16 bytes or less per place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stirpex::trees {

class TreePlaceSet {
 public:
  // Adds place; false when it was there.
  bool insert(uint64_t place) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    size_t i = slotOf(place);
    if (slots_[i] == stored(place)) return false;
    slots_[i] = stored(place);
    ++count_;
    return true;
  }
  bool contains(uint64_t place) const { return count_ > 0 && slots_[slotOf(place)] == stored(place); }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

 private:
  // Slots hold place + 1, so that 0 marks a free one (no place is UINT64_MAX).
  static uint64_t stored(uint64_t place) { return place + 1; }
  size_t slotOf(uint64_t place) const {
    size_t mask = slots_.size() - 1;
    uint64_t h = stored(place) * 0x9E3779B97F4A7C15ull;
    for (size_t i = (h >> 32) & mask;; i = (i + 1) & mask)
      if (slots_[i] == 0 || slots_[i] == stored(place)) return i;
  }
  void grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint64_t s : old)
      if (s != 0) slots_[slotOf(s - 1)] = s;
  }

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

}  // namespace stirpex::trees
