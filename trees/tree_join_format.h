// The records the join of a file's pointers writes into its temporary files,
// fixed-width, integers little-endian (core/byte_order.h). A definition is a
// level-0 line that names a record, a reference a pointer line of a record;
// each goes to the partition of its key's hash, so that a partition's
// definitions fit in memory while its references stream past them.
//   definition (TREE_JOIN_DEF_SIZE bytes):
//     0   8  hash of the key (xrefHash)
//     8   8  place of its level-0 line
//     16  4  ordinal of the record within its part of the file
//     20  1  the part
//     21  1  key length n (1 to TREE_JOIN_KEY_WIDTH)
//     22  n  key bytes, zeros after them
//   reference (TREE_JOIN_REF_SIZE bytes):
//     0   8  hash of the key it names
//     8   8  place of its line
//     16  4  ordinal of the record it is a line of, within its part
//     20  1  the part
//     21  1  key length n (0 to TREE_JOIN_KEY_WIDTH)
//     22  1  1 for a family link (CHIL, FAMS, FAMC, HUSB, WIFE), else 0
//     23  n  key bytes, zeros after them
//   edge (TREE_JOIN_EDGE_SIZE bytes): ordinal of its source, then of its target, 4 bytes each
//   missing target (TREE_JOIN_MISSING_SIZE bytes): ordinal of the record whose line points
//     to no record (4 bytes), then the place of that line (8 bytes)
//   listed record (TREE_JOIN_NAME_HEAD_SIZE + k + m bytes), in file order:
//     0   4  ordinal within its part
//     4   8  place of its level-0 line
//     12  1  key length k
//     13  1  name length m (at most REPORT_NAME_WIDTH: what a report line shows)
//     14  k  key, then m bytes of the name
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/byte_order.h"

namespace stirpex::trees {

constexpr size_t TREE_JOIN_KEY_WIDTH = 24;
constexpr size_t TREE_JOIN_DEF_SIZE = 48;
constexpr size_t TREE_JOIN_REF_SIZE = 48;
constexpr size_t TREE_JOIN_EDGE_SIZE = 8;
constexpr size_t TREE_JOIN_MISSING_SIZE = 12;
constexpr size_t TREE_JOIN_NAME_HEAD_SIZE = 14;
static_assert(22 + TREE_JOIN_KEY_WIDTH <= TREE_JOIN_DEF_SIZE && 23 + TREE_JOIN_KEY_WIDTH <= TREE_JOIN_REF_SIZE);

// A definition or a reference as read back.
struct TreeJoinKeyed {
  uint64_t hash;
  uint64_t place;
  uint32_t ordinal;  // within its part
  uint8_t part;
  bool family;  // references only
  std::string_view key;
};

inline void treeJoinPutDef(uint8_t* out, uint64_t hash, uint64_t place, uint32_t ordinal, uint8_t part,
                           std::string_view key) {
  std::memset(out, 0, TREE_JOIN_DEF_SIZE);
  core::putLe64(out, hash);
  core::putLe64(out + 8, place);
  core::putLe32(out + 16, ordinal);
  out[20] = part;
  out[21] = static_cast<uint8_t>(key.size());
  std::memcpy(out + 22, key.data(), key.size());
}

inline TreeJoinKeyed treeJoinGetDef(const uint8_t* in) {
  return {core::getLe64(in), core::getLe64(in + 8), core::getLe32(in + 16), in[20], false,
          std::string_view(reinterpret_cast<const char*>(in + 22), in[21])};
}

inline void treeJoinPutRef(uint8_t* out, uint64_t hash, uint64_t place, uint32_t ordinal, uint8_t part,
                           bool family, std::string_view key) {
  std::memset(out, 0, TREE_JOIN_REF_SIZE);
  core::putLe64(out, hash);
  core::putLe64(out + 8, place);
  core::putLe32(out + 16, ordinal);
  out[20] = part;
  out[21] = static_cast<uint8_t>(key.size());
  out[22] = family ? 1 : 0;
  std::memcpy(out + 23, key.data(), key.size());
}

inline TreeJoinKeyed treeJoinGetRef(const uint8_t* in) {
  return {core::getLe64(in), core::getLe64(in + 8), core::getLe32(in + 16), in[20], in[22] != 0,
          std::string_view(reinterpret_cast<const char*>(in + 23), in[21])};
}

inline void treeJoinPutEdge(uint8_t* out, uint32_t source, uint32_t target) {
  core::putLe32(out, source);
  core::putLe32(out + 4, target);
}

}  // namespace stirpex::trees
