#include "trees/huge_sort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <queue>
#include <vector>

#include "core/cleanup.h"
#include "core/low_memory.h"
#include "core/screen.h"
#include "trees/large_buffer.h"
#include "trees/temp_file.h"
#include "trees/tree_output.h"

namespace stirpex {

namespace {

// A sorted run in the run file: its first record and its record count.
struct SortRun {
  uint64_t start = 0;  // byte offset
  uint64_t records = 0;
};

long long statvfsFreeSpace(const char* path) {
  std::string dir(path);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  struct statvfs info;
  if (statvfs(dir.c_str(), &info) != 0) return LLONG_MAX;
  return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

SortFreeSpaceProbe freeSpaceProbe = statvfsFreeSpace;
// SORT_BLOCK_LIMIT, or, as a seam for tests (not for users), the bytes in STIRPEX_SORT_BLOCK.
uint32_t initialBlockLimit() {
  const char* bytes = std::getenv("STIRPEX_SORT_BLOCK");
  unsigned long n = bytes && *bytes ? std::strtoul(bytes, nullptr, 10) : 0;
  return n > 0 && n <= UINT32_MAX ? static_cast<uint32_t>(n) : SORT_BLOCK_LIMIT;
}

uint32_t blockLimit = initialBlockLimit();
uint32_t fanIn = SORT_FAN_IN;

// Reads size bytes at offset of the file name; the bytes got.
size_t readAt(int fd, void* buffer, size_t size, uint64_t offset, const std::string& name) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, static_cast<char*>(buffer) + got, size - got, static_cast<off_t>(offset + got));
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

// Records merged between two ticks of the status box.
constexpr uint32_t kMergeTickRecords = 4096;

void efwrite(FILE* file, const void* bytes, size_t size) { treeWrite(file, bytes, size); }

// The records of one run, read ahead in pieces.
class RunReader {
 public:
  RunReader(int fd, const std::string& name, const SortRun& run, uint16_t recordSize)
      : fd_(fd), name_(name), next_(run.start), left_(run.records), size_(recordSize) {}
  // The current record, or null after the last.
  const char* record() const { return at_ < held_ ? buffer_.data() + at_ * size_ : nullptr; }
  void advance() {
    if (++at_ < held_) return;
    fill();
  }
  void fill() {
    uint64_t want = std::min<uint64_t>(left_, std::max<uint32_t>(1, SORT_RUN_READ_AHEAD / size_));
    buffer_.resize(static_cast<size_t>(want) * size_);
    size_t got = want ? readAt(fd_, buffer_.data(), buffer_.size(), next_, name_) : 0;
    if (got < buffer_.size()) fatalError("Error reading a record in finalSort");
    next_ += got;
    left_ -= want;
    held_ = want;
    at_ = 0;
  }

 private:
  int fd_;
  const std::string& name_;
  uint64_t next_;
  uint64_t left_;
  uint16_t size_;
  std::vector<char> buffer_;
  uint64_t held_ = 0;
  uint64_t at_ = 0;
};

// Merges runs [first, last) of the file fd into out, smallest record first (of equal ones,
// the earlier run's); returns the merged run.
SortRun mergeRuns(int fd, const std::string& name, const std::vector<SortRun>& runs, size_t first,
                  size_t last, FILE* out, uint64_t outStart, uint16_t recordSize, SortCompare compare,
                  const std::function<void()>& merged) {
  std::vector<RunReader> readers;
  readers.reserve(last - first);
  for (size_t r = first; r < last; ++r) {
    readers.emplace_back(fd, name, runs[r], recordSize);
    readers.back().fill();
  }
  auto greater = [&](size_t a, size_t b) {
    int c = compare(readers[a].record(), readers[b].record());
    return c != 0 ? c > 0 : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  SortRun result{outStart, 0};
  for (size_t i = 0; i < readers.size(); ++i)
    if (readers[i].record()) heap.push(i);
  while (!heap.empty()) {
    size_t i = heap.top();
    heap.pop();
    efwrite(out, readers[i].record(), recordSize);
    ++result.records;
    merged();
    readers[i].advance();
    if (readers[i].record()) heap.push(i);
  }
  return result;
}

// Merges the runs of the run file in passes of at most fanIn runs, until one is left; each pass
// writes a new file that then takes the run file's name in one rename.
void finalSort(std::vector<SortRun>& runs, TreeTempFile& runFile, const std::string& sortPath,
               uint16_t recordSize, uint64_t recordCount, SortCompare compare) {
  uint64_t passes = 0, mergedAll = 0;
  for (size_t n = runs.size(); n > 1; n = (n + fanIn - 1) / fanIn) ++passes;
  // Progress counts every record once sorted in its block and once in each pass.
  uint64_t total = recordCount * (1 + passes);
  auto merged = [&]() {
    if (++mergedAll % kMergeTickRecords == 0) ged_status_progress(recordCount + mergedAll, total);
  };
  while (runs.size() > 1) {
    FILE* sorted = runFile.stream("r+b");
    if (std::fflush(sorted) != 0) treeFail("fwrite error in efwrite\n", "writing", runFile.path(), errno);
    TreeTempFile outFile(sortPath, "out");
    FILE* out = outFile.stream("wb");
    std::vector<char> outBuffer(1 << 16);
    std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
    std::vector<SortRun> next;
    uint64_t written = 0;
    for (size_t first = 0; first < runs.size(); first += fanIn) {
      size_t last = std::min(runs.size(), first + fanIn);
      next.push_back(mergeRuns(fileno(sorted), runFile.path(), runs, first, last, out, written, recordSize,
                               compare, merged));
      written += next.back().records * recordSize;
    }
    runFile.close();
    // One rename replaces the run file with the merged one: the name is never without a file.
    outFile.moveTo(runFile.path(), "Could not rename OUTFILE to TEMPSORT\n");
    runs.swap(next);
    runFile.reopen();
  }
  runFile.close();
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

void sortSetBlockLimit(uint32_t bytes) { blockLimit = bytes ? bytes : initialBlockLimit(); }
void sortSetFanIn(uint32_t runs) { fanIn = runs >= 2 ? runs : SORT_FAN_IN; }

void sortCheckDiskSpace(const char* path, long long length) {
  long long free = freeSpaceProbe(path);
  if (2 * length <= free - SORT_SPARE_BYTES) return;
  char text[128];
  std::snprintf(text, sizeof text, "\aNot enough disk space free. Available:\t\t%lld\n", free);
  errorMessage(text, true);
  std::snprintf(text, sizeof text, "Required: %lld\n", 3 * length);
  fatalError(text);
}

void hugeSort(const char* fileName, uint16_t recordSize, SortCompare compare, SortKey keyOf) {
  SortInput input{open(fileName, O_RDONLY | O_CLOEXEC)};
  if (input.fd < 0 || recordSize == 0) {
    char text[256];
    std::snprintf(text, sizeof text, "Error opening %.*s", 182, fileName);
    fatalError(text);
  }
  std::string sortPath = fileName;
  struct stat info;
  long long length = fstat(input.fd, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  sortCheckDiskSpace(sortPath.c_str(), length);
  uint64_t recordCount = static_cast<uint64_t>(length) / recordSize;
  if (recordCount < 2) return;
  uint64_t perBlock = std::max<uint32_t>(1, blockLimit / recordSize);
  size_t blockBytes = static_cast<size_t>(std::min<uint64_t>(perBlock, recordCount)) * recordSize;
  TreeLargeBuffer buffer, sorted, keys;
  try {
    GedAllocMayFail mayFail;
    buffer = treeLargeBuffer(blockBytes);
    sorted = treeLargeBuffer(blockBytes);
    if (keyOf) keys = treeLargeBuffer(blockBytes);
  } catch (const std::bad_alloc&) {
    fatalError("Memory Allocation Error\n");
  }
  if (!buffer || !sorted || (keyOf && !keys)) fatalError("Memory Allocation Error\n");
  TreeTempFile runFile(sortPath, "tempsort");
  FILE* runs = runFile.stream("w+b");
  // Block phase: each block sorted in memory into a run of its own.
  std::vector<SortRun> runTable;
  std::vector<uint32_t> order;
  for (uint64_t start = 0; start < recordCount; start += perBlock) {
    uint64_t records = std::min(perBlock, recordCount - start);
    size_t bytes = static_cast<size_t>(records) * recordSize;
    if (readAt(input.fd, buffer.get(), bytes, start * recordSize, sortPath) < bytes)
      fatalError("Error reading block in sortOneBlock\n");
    order.resize(records);
    std::iota(order.begin(), order.end(), 0u);
    if (keyOf) {
      for (size_t i = 0; i < records; ++i)
        keyOf(buffer.get() + i * recordSize, keys.get() + i * recordSize);
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(keys.get() + size_t(a) * recordSize, keys.get() + size_t(b) * recordSize,
                           recordSize) < 0;
      });
    } else {
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return compare(buffer.get() + size_t(a) * recordSize, buffer.get() + size_t(b) * recordSize) < 0;
      });
    }
    for (size_t i = 0; i < records; ++i)
      std::memcpy(sorted.get() + i * recordSize, buffer.get() + size_t(order[i]) * recordSize, recordSize);
    efwrite(runs, sorted.get(), bytes);
    runTable.push_back(SortRun{start * recordSize, records});
    ged_status_progress(start + records, 2 * recordCount);
  }
  close(input.fd);
  input.fd = -1;
  buffer.reset();
  sorted.reset();
  keys.reset();
  std::vector<uint32_t>().swap(order);
  finalSort(runTable, runFile, sortPath, recordSize, recordCount, compare);
  // The sorted file replaces the input in one rename.
  runFile.moveTo(sortPath);
}

}  // namespace stirpex
