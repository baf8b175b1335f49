// External sort of a file of fixed-size records in place: sorted block by
// block into a temporary file, the blocks merged into a second one, which then
// takes the file's name.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t MAX_BLOCKS = 140;
// Bytes a block may hold; a block is the largest whole number of records within.
constexpr uint32_t SORT_BLOCK_LIMIT = 20000;
// Free bytes the disk must keep beyond twice the file.
constexpr long long SORT_SPARE_BYTES = 10000;

using SortCompare = int (*)(const void* a, const void* b);

struct SortBlock {
  uint32_t start = 0;    // offset of the block's first record
  uint16_t taken = 0;    // records already merged
  uint16_t records = 0;  // records in the block
  uint16_t active = 0;   // 1 while records remain
};

namespace stirpex {

// Sorts the named file of recordSize-byte records in place; every failure is fatal.
void hugeSort(const char* fileName, uint16_t recordSize, SortCompare compare);
// The path with its file-name part replaced by name (directory and extension kept).
std::string siblingPath(const std::string& path, const char* name);
// Free bytes of the file system holding path; replaceable for tests (null restores).
using SortFreeSpaceProbe = long long (*)(const char* path);
void sortSetFreeSpaceProbe(SortFreeSpaceProbe probe);

}  // namespace stirpex
