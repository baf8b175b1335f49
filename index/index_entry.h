// Places in a GEDCOM file and its continuation volumes: where a record's level digit stands.
#pragma once

#include <cstdint>

namespace stirpex::index {

// A place in a GEDCOM file and its volumes, as one number: the volume + 1 in the high 16
// bits (0 for the base file, so that a place in it is its offset), the offset within that
// volume in the low 48 bits. Places compare as the volumes read one after another.
// Offsets are 64-bit, so that records past 4 GiB are found like any other.
constexpr uint64_t GED_NO_PLACE = UINT64_MAX;
constexpr int GED_PLACE_OFFSET_BITS = 48;
constexpr uint64_t GED_PLACE_OFFSET_MASK = (uint64_t(1) << GED_PLACE_OFFSET_BITS) - 1;
constexpr uint64_t makePlace(int16_t volume, uint64_t offset) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(volume + 1)) << GED_PLACE_OFFSET_BITS) |
         (offset & GED_PLACE_OFFSET_MASK);
}
constexpr int16_t placeVolume(uint64_t place) {
  return static_cast<int16_t>(static_cast<int32_t>(place >> GED_PLACE_OFFSET_BITS) - 1);
}
constexpr uint64_t placeOffset(uint64_t place) { return place & GED_PLACE_OFFSET_MASK; }

}  // namespace stirpex::index
