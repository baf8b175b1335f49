// The family-tree engine on small arbitrary GEDCOM files: the tree report, a
// split from the first individual under options taken from the input (living
// people kept, made private or left out), Find Person's list and a search, and
// (when asked) the split of every tree. Only the named outputs may be left behind.
#include <cstdio>
#include <memory>
#include <string>

#include "core/reader.h"
#include "harness.h"
#include "index/ged_file.h"
#include "trees/create_ged_data.h"
#include "trees/person_index.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_graph.h"
#include "trees/tree_report.h"

namespace {

// The xref of the first level-0 INDI line, or "I1".
std::string firstIndividual(const std::string& ged) {
  for (size_t at = ged.find("0 @"); at != std::string::npos; at = ged.find("0 @", at + 1)) {
    size_t close = ged.find('@', at + 3);
    if (close == std::string::npos) break;
    if (ged.compare(close + 1, 5, " INDI") == 0 && close - at < 30) return ged.substr(at + 2, close - at - 1);
  }
  return "I1";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  uint8_t options = fuzz_take(data, size);
  uint8_t generations = fuzz_take(data, size) % 12;
  if (!fuzz_write_file("input.ged", data, size)) return 0;
  std::string ged(reinterpret_cast<const char*>(data), size);

  std::unique_ptr<GedFile> file;
  try {
    file = std::make_unique<GedFile>("input.ged");
    currentGedFile = file.get();
    // Over the graph of the records (where it can be made, here read in three parts on
    // threads) or over the file: the same outputs.
    treeReportSetGraphParts(3);
    createTreeReport("input.ged", "tree.out", *file);
    treeReportSetGraphParts(0);
    std::string report = fuzz_read_file("tree.out"), list = fuzz_read_file("splitall.in");
    treeReportSetGraphBudget(0);
    bool walked = createTreeReport("input.ged", "tree.out", *file);
    treeReportSetGraphBudget(TREE_GRAPH_BUDGET);
    if (walked && (fuzz_read_file("tree.out") != report || fuzz_read_file("splitall.in") != list)) __builtin_trap();

    CreateGedData split{};
    createGedSplitDefaults(split);
    std::snprintf(split.xref, sizeof split.xref, "%s", firstIndividual(ged).c_str());
    split.direction = options % 3;
    split.spouses = (options >> 2) & 1;
    std::snprintf(split.fileName, sizeof split.fileName, "split.ged");
    std::snprintf(split.generations, sizeof split.generations, "%d", generations);
    split.living = (options >> 5) % 3;
    splitTree("input.ged", *file, split);

    PersonIndex people("input.ged", 256);  // runs of a few people, merged
    size_t found = 0;
    people.find(options & 0x80 ? "" : "a", [&](uint64_t place, const PersonRecord& p) {
      PersonRecord again;
      if (!people.at(place, &again) || again.field[PERSON_XREF] != p.field[PERSON_XREF]) __builtin_trap();
      ++found;
    });
    if (options & 0x80 && found != people.size()) __builtin_trap();

    if (options & 0x10) {
      CreateGedData all{};
      createGedSplitAllDefaults(all);
      createGedForceSplitAll(all);
      all.direction = split.direction;
      all.spouses = split.spouses;
      all.living = split.living;
      splitAllTrees(*file, "input.ged", all);
    }
  } catch (const FuzzFatal&) {
  }
  currentGedFile = nullptr;
  file.reset();
  fuzz_check_directory({"tree.out", "splitall.in", "splitall.out", "split.ged", "Comp*"});
  return 0;
}
