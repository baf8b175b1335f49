// The record layer's hot paths: reading a generated GEDCOM file record by record
// (the tree walk's and the index fetch's pattern: seek-free sequential reads,
// one pool reset per record), and pool allocation of nodes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/node.h"
#include "core/pool.h"
#include "core/reader.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A generated file of 20,000 individuals in a temporary directory, made once.
const std::string& generated() {
  static const std::string path = generatedGedcomFile("--individuals 20000", "gen.ged");
  return path;
}

void BM_ReadAllRecords(benchmark::State& state) {
  const std::string& path = generated();
  if (path.empty()) {
    state.SkipWithError("stirpex-gen failed");
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  GedPoolScope scope(5000, sizeof(GedNode));
  long records = 0;
  for (auto _ : state) {
    std::rewind(f);
    int16_t status = GED_READ_MORE;
    records = 0;
    while (status == GED_READ_MORE) {
      benchmark::DoNotOptimize(ged_read_record(f, &status, static_cast<int32_t>(state.range(0))));
      ged_pool_reset();
      ++records;
    }
  }
  std::fclose(f);
  state.counters["records"] = double(records);
  state.counters["MB/s"] = benchmark::Counter(double(fs::file_size(path)) / 1e6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAllRecords)->Arg(6666)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PoolNodes(benchmark::State& state) {
  GedPoolScope scope(5000, sizeof(GedNode));
  char text[] = "1 NAME x";
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(ged_node_new(text, nullptr, nullptr));
    ged_pool_reset();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PoolNodes);

}  // namespace

BENCHMARK_MAIN();
