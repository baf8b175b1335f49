// The Pedigree window's chart on a generated file of 1,000,000 individuals:
// four and five generations of a person deep in a tree, with the index's
// xrefs in memory and all on disk (as past the memory budget of a huge file),
// each a keystroke's worth of record fetches.
#include <benchmark/benchmark.h>

#include <string>

#include "core/arena.h"
#include "index/ged_file.h"
#include "support/test_support.h"
#include "trees/pedigree.h"

using namespace stirpex::trees;

namespace {

constexpr int kIndividuals = 1000000;
constexpr int kTrees = 40;

const std::string& bigFile() {
  static const std::string path = generatedGedcomFile(
      "--individuals " + std::to_string(kIndividuals) + " --trees " + std::to_string(kTrees), "big.ged");
  return path;
}

// state.range(0): generations; state.range(1): 1 with the xrefs in memory, 0 on disk.
void BM_PedigreeChart(benchmark::State& state) {
  if (bigFile().empty()) return state.SkipWithError("stirpex-gen failed");
  stirpex::index::GedFile document(bigFile(), state.range(1) ? stirpex::index::GED_XREF_MEMORY_BUDGET : 0);
  stirpex::core::Arena arena(PEDIGREE_ARENA_BLOCK);
  // Of the last people of the first tree (individuals are numbered from each tree's founder
  // on), the one with the most known ancestors.
  std::string root;
  size_t known = 0;
  for (int k = 0; k < 500; ++k) {
    const std::string xref = "I" + std::to_string(kIndividuals / kTrees - k);
    size_t n = 0;
    for (const PedigreePerson& p : pedigreeChart(document, arena, xref, 5, recordingReporter()).boxes) n += p.known();
    if (n > known) known = n, root = xref;
  }
  for (auto _ : state) {
    arena.reset();
    PedigreeChart chart = pedigreeChart(document, arena, root, static_cast<int>(state.range(0)), recordingReporter());
    known = 0;
    for (const PedigreePerson& p : chart.boxes) known += p.known() ? 1 : 0;
    known += chart.spouses.size() + chart.children.size();
  }
  state.counters["people"] = static_cast<double>(known);
}
BENCHMARK(BM_PedigreeChart)->ArgsProduct({{4, 5}, {1, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
