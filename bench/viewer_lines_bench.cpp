// The file viewer's line store on a generated file of 1,000,000 individuals (about
// 15 million lines, 290 MB): opening it and drawing its first lines, the whole scan
// that runs between events afterwards, a jump to a record near its end, and the
// paging of a screen. Memory is the process's peak resident size, in the counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "toolkit/VFileLines.h"

using namespace stirpex::toolkit;

namespace fs = std::filesystem;

namespace {

// The store's messages go nowhere in a benchmark.
class QuietReporter : public stirpex::core::Reporter {
 public:
  void notice(const std::string&) override {}
  void error(const std::string&) override {}

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};
QuietReporter quiet;

const std::string& generated() {
  static const std::string path = generatedGedcomFile("--individuals 1000000 --tree-weights 20,40,40", "million.ged");
  return path;
}

void memoryCounters(benchmark::State& state) {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// Opening and the first screen of a record window at the file's start.
void BM_OpenAndDrawFirstScreen(benchmark::State& state) {
  const std::string& path = generated();
  if (path.empty()) return state.SkipWithError("stirpex-gen failed");
  for (auto _ : state) {
    VFileLines lines(path.c_str(), 0, quiet);
    for (uint32_t i = 0; i < 40; ++i) benchmark::DoNotOptimize(lines.at(i));
  }
  memoryCounters(state);
}
BENCHMARK(BM_OpenAndDrawFirstScreen)->Unit(benchmark::kMillisecond);

// The scan of the whole file, as it runs in steps between events.
void BM_ScanWholeFile(benchmark::State& state) {
  const std::string& path = generated();
  if (path.empty()) return state.SkipWithError("stirpex-gen failed");
  uint32_t count = 0;
  for (auto _ : state) {
    auto index = VLineIndex::open(path, VFileLines::kMaxLines);
    while (index->scanFor(std::chrono::milliseconds{8})) {
    }
    count = index->lines();
  }
  state.counters["lines"] = double(count);
  state.counters["MB/s"] = benchmark::Counter(double(fs::file_size(path)) / 1e6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
  memoryCounters(state);
}
BENCHMARK(BM_ScanWholeFile)->Unit(benchmark::kMillisecond);

// A record window opened at a record near the file's end before any scan was done.
void BM_OpenAtTheLastRecord(benchmark::State& state) {
  const std::string& path = generated();
  if (path.empty()) return state.SkipWithError("stirpex-gen failed");
  const uint64_t offset = fs::file_size(path) - 200;
  for (auto _ : state) {
    VFileLines lines(path.c_str(), offset, quiet);
    benchmark::DoNotOptimize(lines.at(lines.topLine));
  }
  memoryCounters(state);
}
BENCHMARK(BM_OpenAtTheLastRecord)->Unit(benchmark::kMillisecond);

// Paging through a scanned file: one screen of 40 lines, a page further each time.
void BM_PageDown(benchmark::State& state) {
  const std::string& path = generated();
  if (path.empty()) return state.SkipWithError("stirpex-gen failed");
  VFileLines lines(path.c_str(), 0, quiet);
  const uint32_t total = lines.count(true);
  uint32_t top = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < 40; ++i) benchmark::DoNotOptimize(lines.at(top + i));
    top = (top + 39) % total;
  }
  memoryCounters(state);
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
