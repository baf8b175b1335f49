// The record layer's hot paths: reading a generated GEDCOM file record by record
// (the tree walk's and the index fetch's pattern: seek-free sequential reads,
// one arena reset per record), the same read whole as the Record View's fetch
// reads (the record's extent measured first), and arena allocation of nodes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/arena.h"
#include "core/node.h"
#include "core/reader.h"
#include "support/test_support.h"

using namespace stirpex::core;

namespace fs = std::filesystem;

namespace {

// A generated file of 20,000 individuals in a temporary directory, made once.
const std::string& generated() {
  static const std::string path = generatedGedcomFile("--individuals 20000", "gen.ged");
  return path;
}

// Reads every record of the generated file with read, resetting the arena after each.
template <typename Read>
void readAll(benchmark::State& state, Read read) {
  const std::string& path = generated();
  if (path.empty()) {
    state.SkipWithError("stirpex-gen failed");
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  stirpex::core::Arena arena(5000);
  long records = 0;
  for (auto _ : state) {
    std::rewind(f);
    int16_t status = GED_READ_MORE;
    records = 0;
    while (status == GED_READ_MORE) {
      benchmark::DoNotOptimize(read(arena, f, &status));
      arena.reset();
      ++records;
    }
  }
  std::fclose(f);
  state.counters["records"] = double(records);
  state.counters["MB/s"] = benchmark::Counter(double(fs::file_size(path)) / 1e6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
}

void BM_ReadAllRecords(benchmark::State& state) {
  auto size = static_cast<int32_t>(state.range(0));
  readAll(state, [size](stirpex::core::Arena& arena, FILE* f, int16_t* status) {
    return readRecord(arena, f, status, size, recordingReporter());
  });
}
BENCHMARK(BM_ReadAllRecords)->Arg(6666)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadAllRecordsWhole(benchmark::State& state) {
  auto size = static_cast<int32_t>(state.range(0));
  readAll(state, [size](stirpex::core::Arena& arena, FILE* f, int16_t* status) {
    return readRecordWhole(arena, f, status, size, recordingReporter());
  });
}
BENCHMARK(BM_ReadAllRecordsWhole)->Arg(100)->Arg(12000)->Unit(benchmark::kMillisecond);

void BM_ArenaNodes(benchmark::State& state) {
  stirpex::core::Arena arena(5000);
  char text[] = "1 NAME x";
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(newNode(arena, text, nullptr, nullptr));
    arena.reset();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ArenaNodes);

}  // namespace

BENCHMARK_MAIN();
