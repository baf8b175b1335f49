#include "trees/huge_sort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <vector>

#include "core/cleanup.h"
#include "core/low_memory.h"
#include "core/screen.h"
#include "trees/temp_file.h"
#include "trees/tree_output.h"

namespace stirpex {

namespace {

// The one sort that runs at a time.
struct SortState {
  uint16_t recordSize = 0;
  uint32_t recordCount = 0;
  uint32_t blockBytes = 0;
  uint32_t blockCount = 0;
  std::string sortPath;
  SortCompare compare = nullptr;
  std::vector<SortBlock> blocks;
};

SortState state;

long long statvfsFreeSpace(const char* path) {
  std::string dir(path);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  struct statvfs info;
  if (statvfs(dir.c_str(), &info) != 0) return LLONG_MAX;
  return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

SortFreeSpaceProbe freeSpaceProbe = statvfsFreeSpace;

// Records merged between two ticks of the status box.
constexpr uint32_t kMergeTickRecords = 4096;

void efwrite(FILE* file, const void* bytes, size_t records) {
  treeWrite(file, bytes, records * state.recordSize);
}

// Reads size bytes at offset of the file name; the bytes got.
size_t readAt(int fd, void* buffer, size_t size, uint64_t offset, const std::string& name) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, static_cast<char*>(buffer) + got, size - got, offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) treeFail("fseek error in efseek\n", "reading", name, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// A descriptor closed when it goes out of scope.
struct SortInput {
  int fd;
  ~SortInput() {
    if (fd >= 0) close(fd);
  }
};

void checkDiskSpace(long long length) {
  long long free = freeSpaceProbe(state.sortPath.c_str());
  if (2 * length <= free - SORT_SPARE_BYTES) return;
  char text[128];
  std::snprintf(text, sizeof text, "\aNot enough disk space free. Available:\t\t%ld\n",
                static_cast<long>(free));
  errorMessage(text, true);
  std::snprintf(text, sizeof text, "Required: %ld\n", static_cast<long>(3 * length));
  fatalError(text);
}

void sortOneBlock(char* buffer, const SortBlock& block, int input, SortCompare compare) {
  size_t bytes = size_t(block.records) * state.recordSize;
  if (bytes > state.blockBytes) fatalError("Error in size of pntrArray.records\n");
  if (readAt(input, buffer, bytes, block.start, state.sortPath) < bytes)
    fatalError("Error reading block in sortOneBlock\n");
  std::qsort(buffer, block.records, state.recordSize, compare);
}

// Records of one block read ahead in the merge.
constexpr uint32_t kMergeReadAhead = 16;

struct MergeSource {
  std::vector<char> bytes;
  uint32_t first = 0;  // index of the block's record at bytes[0]
  uint32_t held = 0;   // records in bytes
};

// The block's record number `taken` into its source; false when it cannot be read.
bool loadRecord(int tempsort, const std::string& name, const SortBlock& block, MergeSource& source) {
  if (block.taken >= source.first && block.taken < source.first + source.held) return true;
  uint32_t want = std::min<uint32_t>(kMergeReadAhead, block.records - block.taken);
  if (want == 0) want = 1;
  source.bytes.resize(size_t(want) * state.recordSize);
  size_t got = readAt(tempsort, source.bytes.data(), source.bytes.size(),
                      block.start + uint64_t(block.taken) * state.recordSize, name);
  source.first = block.taken;
  source.held = static_cast<uint32_t>(got / state.recordSize);
  return source.held > 0;
}

const char* recordOf(const SortBlock& block, const MergeSource& source) {
  return source.bytes.data() + size_t(block.taken - source.first) * state.recordSize;
}

void finalSort(std::vector<SortBlock>& blocks, TreeTempFile& tempsort, SortCompare compare) {
  if (blocks.size() == 1) {
    tempsort.close();
    return;
  }
  FILE* sorted = tempsort.stream("w+b");
  if (std::fflush(sorted) != 0) treeFail("fwrite error in efwrite\n", "writing", tempsort.path(), errno);
  int fd = fileno(sorted);
  TreeTempFile outFile(state.sortPath, "out");
  FILE* out = outFile.stream("wb");
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
  std::vector<MergeSource> sources(blocks.size());
  auto greater = [&](uint32_t a, uint32_t b) {
    int c = compare(recordOf(blocks[a], sources[a]), recordOf(blocks[b], sources[b]));
    return c != 0 ? c > 0 : a > b;
  };
  std::priority_queue<uint32_t, std::vector<uint32_t>, decltype(greater)> slots(greater);
  for (uint32_t i = 0; i < blocks.size(); ++i) {
    if (!loadRecord(fd, tempsort.path(), blocks[i], sources[i]))
      fatalError("Error reading a record in finalSort");
    blocks[i].active = 1;
    slots.push(i);
  }
  uint32_t merged = 0;
  while (!slots.empty()) {
    uint32_t i = slots.top();
    slots.pop();
    efwrite(out, recordOf(blocks[i], sources[i]), 1);
    // Progress counts every record twice: once sorted in its block, once merged.
    if (++merged % kMergeTickRecords == 0) ged_status_progress(state.recordCount + merged, 2ull * state.recordCount);
    if (++blocks[i].taken >= blocks[i].records) {
      blocks[i].active = 0;
      continue;
    }
    if (!loadRecord(fd, tempsort.path(), blocks[i], sources[i]))
      fatalError("Error reading a record in finalSort");
    slots.push(i);
  }
  tempsort.close();
  // One rename replaces the block file with the merged one: the name is never without a file.
  outFile.moveTo(tempsort.path(), "Could not rename OUTFILE to TEMPSORT\n");
}

void fillBlockTable(long long length) {
  state.blocks.assign(state.blockCount, SortBlock{});
  for (uint32_t i = 0; i < state.blockCount; ++i) {
    SortBlock& b = state.blocks[i];
    b.start = i * state.blockBytes;
    long long rest = std::min<long long>(state.blockBytes, length - b.start);
    b.records = static_cast<uint16_t>(rest / state.recordSize);
    b.active = 1;
  }
}

}  // namespace

std::string siblingPath(const std::string& path, const char* name) {
  size_t slash = path.rfind('/');
  size_t begin = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  std::string extension = dot != std::string::npos && dot >= begin ? path.substr(dot) : "";
  return path.substr(0, begin) + name + extension;
}

void sortSetFreeSpaceProbe(SortFreeSpaceProbe probe) {
  freeSpaceProbe = probe ? probe : statvfsFreeSpace;
}

void hugeSort(const char* fileName, uint16_t recordSize, SortCompare compare) {
  SortInput input{open(fileName, O_RDONLY | O_CLOEXEC)};
  if (input.fd < 0 || recordSize == 0) {
    char text[256];
    std::snprintf(text, sizeof text, "Error opening %.*s", 182, fileName);
    fatalError(text);
  }
  state.sortPath = fileName;
  struct stat info;
  long long length = fstat(input.fd, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  checkDiskSpace(length);
  state.recordSize = recordSize;
  state.compare = compare;
  state.recordCount = static_cast<uint32_t>(length / recordSize);
  state.blockBytes = (SORT_BLOCK_LIMIT / recordSize) * recordSize;
  state.blockCount = static_cast<uint32_t>((length + state.blockBytes - 1) / state.blockBytes);
  if (state.blockCount > MAX_BLOCKS) fatalError("Number of blocks greater than MAX_BLOCKS\n");
  if (state.recordCount < 2) return;
  fillBlockTable(length);
  std::vector<char> buffer;
  try {
    GedAllocMayFail mayFail;
    buffer.resize(state.blockBytes);
  } catch (const std::bad_alloc&) {
    fatalError("Memory Allocation Error\n");
  }
  TreeTempFile tempsort(state.sortPath, "tempsort");
  FILE* sorted = tempsort.stream("w+b");
  uint64_t sortedRecords = 0;
  for (const SortBlock& block : state.blocks) {
    sortOneBlock(buffer.data(), block, input.fd, compare);
    efwrite(sorted, buffer.data(), block.records);
    sortedRecords += block.records;
    ged_status_progress(sortedRecords, 2ull * state.recordCount);
  }
  finalSort(state.blocks, tempsort, compare);
  // The sorted file replaces the input in one rename.
  tempsort.moveTo(state.sortPath);
}

}  // namespace stirpex
