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
#include "trees/person_index.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_graph.h"
#include "trees/tree_report.h"

using namespace stirpex::index;
using namespace stirpex::trees;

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
    // Over the graph of the records (where it can be made, here read in three parts on
    // threads) or over the file: the same outputs.
    stirpex::trees::ReportRequest request;
    request.graphParts = 3;
    stirpex::trees::createTreeReport(*file, request, fuzz_reporter());
    std::string report = fuzz_read_file("tree.out"), list = fuzz_read_file("splitall.in");
    request.graphBudget = 0;
    bool walked = stirpex::trees::createTreeReport(*file, request, fuzz_reporter());
    if (walked && (fuzz_read_file("tree.out") != report || fuzz_read_file("splitall.in") != list)) __builtin_trap();

    using namespace stirpex::trees;
    SplitRequest split{firstIndividual(ged), "split.ged", {}};
    split.walk.direction = static_cast<Direction>(options % 3);
    split.walk.spouses = static_cast<Spouses>((options >> 2) & 1);
    split.walk.generations = generations;
    split.walk.living = static_cast<Living>((options >> 5) % 3);
    splitTree(*file, split, fuzz_reporter());

    PersonIndex people("input.ged", 256);  // runs of a few people, merged
    size_t found = 0;
    people.find(options & 0x80 ? "" : "a", [&](uint64_t place, const PersonRecord& p) {
      PersonRecord again;
      if (!people.at(place, &again) || again.field[PERSON_XREF] != p.field[PERSON_XREF]) __builtin_trap();
      ++found;
    });
    if (options & 0x80 && found != people.size()) __builtin_trap();

    if (options & 0x10) {
      SplitAllRequest all;
      all.walk = split.walk;
      all.walk.generations = GENERATIONS_DEFAULT;
      splitAllTrees(*file, all, fuzz_reporter());
    }
  } catch (const stirpex::core::Error& error) {
    fuzz_caught(error);
  }
  file.reset();
  fuzz_check_directory({"tree.out", "splitall.in", "splitall.out", "split.ged", "Comp*"});
  return 0;
}
