// Index build of generated GEDCOM files of 10,000 and 200,000 individuals.
// "index_build_bench --build-once FILE" builds one index and prints its size,
// for timing and peak-memory runs beside other tools (bench/index_compare.sh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "index/ged_file.h"
#include "index/index_builder.h"
#include "support/test_support.h"

using namespace stirpex::index;

namespace fs = std::filesystem;

namespace {

// Work directory of this run, removed at exit.
const fs::path& workDir() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/stirpex_index_benchXXXXXX";
    fs::path d = ::mkdtemp(tmpl);
    std::atexit([] { fs::remove_all(workDir()); });
    return d;
  }();
  return dir;
}

// A generated file of n individuals, made once per run.
std::string generated(int n) {
  // The library may enter a benchmark function several times while it settles the iteration count,
  // so the paths are kept by n across calls.
  static std::map<int, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  std::string path = (workDir() / ("gen" + std::to_string(n) + ".ged")).string();
  // A failed generation is not stored in the map, so the next call for the same n tries again.
  if (!generateGedcom("--individuals " + std::to_string(n), path)) return "";
  return made[n] = path;
}

// The generated file of state.range(0) individuals, or "" after marking the run skipped.
std::string generatedOrSkip(benchmark::State& state) {
  std::string path = generated(static_cast<int>(state.range(0)));
  if (path.empty()) state.SkipWithError("stirpex-gen failed");
  return path;
}

void BM_IndexBuild(benchmark::State& state) {
  std::string path = generatedOrSkip(state);
  if (path.empty()) return;
  // The generated path is absolute, under /tmp, so it still holds after the change of directory.
  fs::path old = fs::current_path();
  fs::current_path(workDir());
  uint64_t entries = 0;
  for (auto _ : state) {
    // Built inside the timed loop, so each iteration pays for constructing the GedFile and
    // destroying it.
    GedFile file(path, stirpex::index::xrefBudgetFromEnvironment());
    entries = file.index().size();
    benchmark::DoNotOptimize(entries);
  }
  fs::current_path(old);
  state.counters["xrefs"] = double(entries);
  // Decimal megabytes over all iterations, divided by the elapsed time: a 5 MB file indexed 4
  // times in 2 s gives 10.
  state.counters["MB/s"] = benchmark::Counter(double(fs::file_size(path)) / 1e6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexBuild)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LookupAll(benchmark::State& state) {
  std::string path = generatedOrSkip(state);
  if (path.empty()) return;
  fs::path old = fs::current_path();
  fs::current_path(workDir());
  // Made before the loop, so only the lookups are timed.
  GedFile file(path, stirpex::index::xrefBudgetFromEnvironment());
  char key[16];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int i = 1; i <= 10000; ++i) {
      // The step spreads the 10000 keys over the whole file: 1 for 10000 individuals (@I1@ to
      // @I10000@), 20 for 200000 (@I20@ to @I200000@). A range below 10000 would give step 0 and
      // the same key each time.
      std::snprintf(key, sizeof key, "@I%d@", i * int(state.range(0) / 10000));
      sum += file.lookup(key);
    }
    // Using the sum keeps the compiler from dropping the lookups.
    benchmark::DoNotOptimize(sum);
  }
  fs::current_path(old);
  // Must match the inner loop's bound.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LookupAll)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Tested before the benchmark library parses the arguments, which it would otherwise treat as
  // its own.
  if (argc == 3 && std::strcmp(argv[1], "--build-once") == 0) {
    GedFile file(argv[2], stirpex::index::xrefBudgetFromEnvironment());
    std::printf("xrefs %llu, all in memory %s\n", static_cast<unsigned long long>(file.index().size()),
                file.index().allMapped() ? "yes" : "no");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
