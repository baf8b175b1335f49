// Find Person on a generated file of 200,000 individuals: the list made when
// the file is opened, and one search, with the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "support/test_support.h"
#include "trees/person_index.h"

using namespace stirpex::trees;

namespace {

const std::string& bigFile() {
  static const std::string path = generatedGedcomFile("--individuals 200000 --trees 8", "big.ged");
  return path;
}

void peakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FindBuildList(benchmark::State& state) {
  if (bigFile().empty()) return state.SkipWithError("stirpex-gen failed");
  for (auto _ : state) {
    PersonIndex people(bigFile().c_str());
    benchmark::DoNotOptimize(people.size());
  }
  peakMemory(state);
}
BENCHMARK(BM_FindBuildList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindSearch(benchmark::State& state) {
  if (bigFile().empty()) return state.SkipWithError("stirpex-gen failed");
  PersonIndex people(bigFile().c_str());
  size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    people.find("müller", [&](uint64_t, const PersonRecord&) { ++matches; });
  }
  state.counters["matches"] = static_cast<double>(matches);
  peakMemory(state);
}
BENCHMARK(BM_FindSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
