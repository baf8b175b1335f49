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
//     22  1  the link: 0 for another pointer, else the family link's kind (TREE_LINK_CHIL,
//            FAMS, FAMC, HUSB, WIFE) plus TREE_JOIN_IN_FAMILY in a FAM record
//     23  n  key bytes, zeros after them
//   edge (TREE_JOIN_EDGE_SIZE bytes): ordinal of its source, then of its target, 4 bytes each
//   missing target (TREE_JOIN_MISSING_SIZE bytes): ordinal of the record whose line points
//     to no record (4 bytes), then the place of that line (8 bytes)
//   family link, kept for the summary of trees (TREE_JOIN_LINK_SIZE bytes):
//     0   4  ordinal of its source
//     4   4  ordinal of its target
//     8   6  place of its line (files below 256 TiB)
//     14  1  the link byte of its reference, plus TREE_JOIN_FROM_INDIVIDUAL in an INDI record
//     15  1  0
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
constexpr size_t TREE_JOIN_LINK_SIZE = 16;
// Beside the kind in a reference's link byte: where its line is.
constexpr uint8_t TREE_JOIN_KIND_MASK = 0x0F;
constexpr uint8_t TREE_JOIN_FROM_INDIVIDUAL = 0x40;
constexpr uint8_t TREE_JOIN_IN_FAMILY = 0x80;
static_assert(22 + TREE_JOIN_KEY_WIDTH <= TREE_JOIN_DEF_SIZE && 23 + TREE_JOIN_KEY_WIDTH <= TREE_JOIN_REF_SIZE);

// A definition or a reference as read back.
struct TreeJoinKeyed {
  uint64_t hash;
  uint64_t place;
  uint32_t ordinal;  // within its part
  uint8_t part;
  bool family;  // references only
  uint8_t link;  // references only: the link byte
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
  return {core::getLe64(in), core::getLe64(in + 8), core::getLe32(in + 16), in[20], false, 0,
          std::string_view(reinterpret_cast<const char*>(in + 22), in[21])};
}

inline void treeJoinPutRef(uint8_t* out, uint64_t hash, uint64_t place, uint32_t ordinal, uint8_t part,
                           uint8_t link, std::string_view key) {
  std::memset(out, 0, TREE_JOIN_REF_SIZE);
  core::putLe64(out, hash);
  core::putLe64(out + 8, place);
  core::putLe32(out + 16, ordinal);
  out[20] = part;
  out[21] = static_cast<uint8_t>(key.size());
  out[22] = link;
  std::memcpy(out + 23, key.data(), key.size());
}

inline TreeJoinKeyed treeJoinGetRef(const uint8_t* in) {
  return {core::getLe64(in), core::getLe64(in + 8), core::getLe32(in + 16), in[20], in[22] != 0, in[22],
          std::string_view(reinterpret_cast<const char*>(in + 23), in[21])};
}

inline void treeJoinPutEdge(uint8_t* out, uint32_t source, uint32_t target) {
  core::putLe32(out, source);
  core::putLe32(out + 4, target);
}

// A family link as read back.
struct TreeJoinLink {
  uint32_t source;
  uint32_t target;
  uint64_t place;
  uint8_t link;
};

inline void treeJoinPutLink(uint8_t* out, uint32_t source, uint32_t target, uint64_t place, uint8_t link) {
  core::putLe32(out, source);
  core::putLe32(out + 4, target);
  core::putLe64(out + 8, place & ((uint64_t(1) << 48) - 1));
  out[14] = link;
  out[15] = 0;
}

inline TreeJoinLink treeJoinGetLink(const uint8_t* in) {
  return {core::getLe32(in), core::getLe32(in + 4), core::getLe64(in + 8) & ((uint64_t(1) << 48) - 1), in[14]};
}

}  // namespace stirpex::trees
