// The family-tree engine on files of stirpex-gen, through the batch companion:
// wall time and peak memory of the tree report, the summary of trees, one split of the largest tree
// and split all, and, when ../shared is there, the Python yardstick on the same
// file side by side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Measure {
  double seconds = 0;
  double peakMb = 0;
  int status = -1;
};

fs::path workDir() {
  static fs::path dir = [] {
    char pattern[] = "/tmp/trees_bench_XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

std::string batchBinary() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "stirpex-batch").string();
}

// Runs argv in directory dir; its wall time, peak resident memory and exit status.
Measure runChild(const std::vector<std::string>& argv, const fs::path& dir) {
  fs::create_directories(dir);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakMb = usage.ru_maxrss / 1024.0;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// A generated file of n individuals (made once), and the first individual of its largest
// tree: stirpex-gen numbers individuals tree by tree and gives the first tree the most.
struct Generated {
  std::string path;
  std::string largestStart = "@I1@";
};

const Generated& generated(int individuals) {
  static std::map<int, Generated> made;
  auto it = made.find(individuals);
  if (it != made.end()) return it->second;
  Generated g;
  g.path = (workDir() / ("g" + std::to_string(individuals) + ".ged")).string();
  if (!generateGedcom("--individuals " + std::to_string(individuals) + " --seed 1", g.path)) std::abort();
  return made[individuals] = g;
}

std::map<std::string, Measure> results;

void report(benchmark::State& state, const std::string& name, const Measure& m) {
  state.SetIterationTime(m.seconds);
  state.counters["peak_MB"] = m.peakMb;
  state.counters["exit"] = m.status;
  results[name] = m;
}

void BM_TreeReport30k(benchmark::State& state) {
  const Generated& g = generated(30000);
  for (auto _ : state)
    report(state, "trees30k", runChild({batchBinary(), "trees", g.path}, workDir() / "trees30k"));
}

// The summary of trees of the same file: the list's walk and one more read of the file.
void BM_Summary30k(benchmark::State& state) {
  const Generated& g = generated(30000);
  for (auto _ : state)
    report(state, "summary30k", runChild({batchBinary(), "summary", g.path}, workDir() / "summary30k"));
}

// The Python yardstick of ../shared on the same file, registered only when it is there.
void BM_Yardstick30k(benchmark::State& state) {
  const Generated& g = generated(30000);
  std::string script = sharedPath("tools/yardstick_trees.py");
  for (auto _ : state)
    report(state, "yardstick30k", runChild({"python3", script, "--brief", g.path}, workDir()));
}

void splitLargest(benchmark::State& state, int individuals) {
  const Generated& g = generated(individuals);
  std::string name = "split" + std::to_string(individuals / 1000) + "k";
  for (auto _ : state)
    report(state, name,
           runChild({batchBinary(), "split", g.path, g.largestStart, "--generations", "2000",
                     "--output", "largest.ged"},
                    workDir() / name));
}

void BM_SplitLargest30k(benchmark::State& state) { splitLargest(state, 30000); }
void BM_SplitLargest200k(benchmark::State& state) { splitLargest(state, 200000); }

void BM_SplitAll10k(benchmark::State& state) {
  const Generated& g = generated(10000);
  for (auto _ : state) {
    fs::remove_all(workDir() / "splitall10k");
    report(state, "splitall10k",
           runChild({batchBinary(), "split-all", g.path}, workDir() / "splitall10k"));
  }
}

BENCHMARK(BM_TreeReport30k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary30k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLargest30k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLargest200k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAll10k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (sharedPath("tools/yardstick_trees.py").empty())
    std::printf("SKIP: BM_Yardstick30k: no ../shared beside the repository (the Python yardstick)\n");
  else
    benchmark::RegisterBenchmark("BM_Yardstick30k", BM_Yardstick30k)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto has = [](const char* k) { return results.count(k) > 0; };
  if (has("trees30k") && has("yardstick30k"))
    std::printf("trees 30k: %.3f s, yardstick %.3f s: %.1fx faster (target 10x)\n",
                results["trees30k"].seconds, results["yardstick30k"].seconds,
                results["yardstick30k"].seconds / results["trees30k"].seconds);
  if (has("trees30k") && has("summary30k"))
    std::printf("summary 30k: %.3f s, %.1f MB; trees %.3f s, %.1f MB: %.2fx its time (target 1.5x)\n",
                results["summary30k"].seconds, results["summary30k"].peakMb, results["trees30k"].seconds,
                results["trees30k"].peakMb, results["summary30k"].seconds / results["trees30k"].seconds);
  if (has("split30k") && has("split200k"))
    std::printf("split peak 200k %.1f MB, 30k %.1f MB: limit 2 x 30k + 8 = %.1f MB\n",
                results["split200k"].peakMb, results["split30k"].peakMb,
                2 * results["split30k"].peakMb + 8);
  fs::remove_all(workDir());
  return 0;
}
