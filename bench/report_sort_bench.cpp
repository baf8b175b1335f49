// The tree report's sort alone: report records given as a walk lists them (tree by tree, the
// keys of a tree in no order, names of mixed case), sorted, and their lines written to a file
// as the report is. The records are made once beforehand and read back in the timed part.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "trees/huge_sort.h"
#include "trees/report_format.h"

using namespace stirpex;
using namespace stirpex::trees;

namespace {

namespace fs = std::filesystem;

fs::path workDir() {
  static fs::path dir = [] {
    char pattern[] = "/tmp/report_sort_bench_XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// A file of n records: 40 trees, the first the largest, each tree's keys shuffled.
fs::path recordFile(int64_t n) {
  fs::path path = workDir() / ("records" + std::to_string(n));
  if (fs::exists(path)) return path;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  std::mt19937 random(1);
  const char* given[] = {"Anna", "JOHN", "Maria", "karl", "Siobh\xc3\xa1n", "Giovanni"};
  const char* surnames[] = {"/Berg/", "/NOWAK/", "/Thatcher/", "/N\xc3\xba\xc3\xb1\x65z/", "/Smith/"};
  std::vector<int64_t> keys;
  int64_t next = 1;
  char record[REPORT_SORT_RECORD_SIZE];
  for (int tree = 1; tree <= 40 && next <= n; ++tree) {
    int64_t size = tree == 40 ? n - next + 1 : std::max<int64_t>(1, (n - next + 1) / 3);
    keys.clear();
    for (int64_t i = 0; i < size; ++i) keys.push_back(next + i);
    next += size;
    std::shuffle(keys.begin(), keys.end(), random);
    std::string number = std::to_string(tree);
    for (int64_t k : keys) {
      std::string key = (k % 7 ? "I" : "S") + std::to_string(k);
      std::string name = std::string(given[random() % 6]) + " " + surnames[random() % 5];
      reportFormatSortRecord(record, number.c_str(), key.c_str(), name.c_str(), static_cast<uint64_t>(k) * 75);
      std::fwrite(record, 1, sizeof record, out);
    }
  }
  if (std::fclose(out) != 0) std::abort();
  return path;
}

void BM_ReportSort(benchmark::State& state) {
  const fs::path records = recordFile(state.range(0));
  const fs::path report = workDir() / "tree.out";
  std::vector<char> piece(REPORT_SORT_RECORD_SIZE * 1024);
  for (auto _ : state) {
    FILE* in = std::fopen(records.c_str(), "rb");
    FILE* out = std::fopen(report.c_str(), "wb");
    if (!in || !out) std::abort();
    std::string lines;
    {
      HugeSorter sorter(report.string(), REPORT_SORT_RECORD_SIZE, sortCompareReportRecords, sortKeyReportRecord);
      size_t got;
      while ((got = std::fread(piece.data(), REPORT_SORT_RECORD_SIZE, 1024, in)) > 0)
        for (size_t r = 0; r < got; ++r) sorter.add(piece.data() + r * REPORT_SORT_RECORD_SIZE);
      sorter.finish([&](const char* sorted, size_t count) {
        lines.clear();
        for (size_t r = 0; r < count; ++r) {
          lines.append(sorted + r * REPORT_SORT_RECORD_SIZE, REPORT_LINE_SIZE - 2);
          lines.push_back('\n');
        }
        std::fwrite(lines.data(), 1, lines.size(), out);
      });
    }
    std::fclose(in);
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove(report);
}

BENCHMARK(BM_ReportSort)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(workDir());
  return 0;
}
