// External sort of fixed-size records given one at a time: sorted block by block
// into a temporary file of sorted runs, the runs merged in passes of at most
// SORT_FAN_IN at a time (each pass into a second temporary file, which then
// takes the first one's name) until at most SORT_FAN_IN are left; the last
// pass hands the records in order to the caller. The records of one block are
// sorted in memory alone. Any number of blocks is sorted; equal records keep
// their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

// Bytes a block may hold; a block is the largest whole number of records within.
constexpr uint32_t SORT_BLOCK_LIMIT = 2u << 20;
// Most runs one merge pass reads at once.
constexpr uint32_t SORT_FAN_IN = 64;
// Bytes read ahead from each run in a merge.
constexpr uint32_t SORT_RUN_READ_AHEAD = 64u << 10;
// Free bytes the disk must keep beyond twice the file.
constexpr long long SORT_SPARE_BYTES = 10000;

using SortCompare = int (*)(const void* a, const void* b);
// Writes a record's key (as many bytes as the record): keys in byte order are the records in
// the order of the comparison.
using SortKey = void (*)(const void* record, void* key);
// Receives the sorted records, count of them (recordSize bytes each) at a time, in order.
using SortSink = std::function<void(const char* records, size_t count)>;

// Free bytes of the file system holding path.
using SortFreeSpaceProbe = long long (*)(const char* path);

// How a sort goes: bytes per block, runs per merge pass (at least 2), and how the free space
// beside its file is measured (null: the file system is asked).
struct SortOptions {
  uint32_t blockLimit = SORT_BLOCK_LIMIT;
  uint32_t fanIn = SORT_FAN_IN;
  SortFreeSpaceProbe freeSpace = nullptr;
};
// The defaults, or the numbers of the environment's STIRPEX_SORT_BLOCK (at least 1) and
// STIRPEX_SORT_FAN_IN (at least 2), seams for tests and benchmarks read where a run starts.
SortOptions sortOptionsFromEnvironment();

// A sort given its records one at a time: each full block is sorted into a run of a temporary
// file beside path ("tempsort" with its directory and extension); finish hands every record on
// in order, the records of a single block straight from memory. Every failure is fatal.
class HugeSorter {
 public:
  // reporter, when given, is told how far the sort is.
  HugeSorter(const std::string& path, uint16_t recordSize, SortCompare compare, SortKey key = nullptr,
             const SortOptions& options = {}, core::Reporter* reporter = nullptr);
  ~HugeSorter();
  HugeSorter(const HugeSorter&) = delete;
  HugeSorter& operator=(const HugeSorter&) = delete;
  // Adds a record (recordSize bytes).
  void add(const char* record);
  // Hands every record added to sink in sorted order.
  void finish(const SortSink& sink);
  class Runs;

 private:
  std::unique_ptr<Runs> runs_;
};
// The disk space test of a sort of length bytes beside path: the two boxes (the first through
// reporter, or on standard error), and the end of the run, when 2 x length does not fit in
// the free space less SORT_SPARE_BYTES.
void sortCheckDiskSpace(const char* path, long long length, const SortOptions& options = {},
                        core::Reporter* reporter = nullptr);
// The path with its file-name part replaced by name (directory and extension kept).
std::string siblingPath(const std::string& path, const char* name);

}  // namespace stirpex::trees
