// The grammar loader and walk: the input is a grammar file, the separator
// "\xff\xfe\xfd", and a GEDCOM file. The grammar is loaded, the GEDCOM file
// indexed, and every record that starts with an xref (at most 20) is rendered
// onto a character grid through the six actions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/pool.h"
#include "core/reader.h"
#include "harness.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"

namespace {

constexpr char kSeparator[] = "\xff\xfe\xfd";

void renderRecords(const std::string& ged) {
  int rendered = 0;
  for (size_t at = 0; at < ged.size() && rendered < 20;) {
    size_t end = ged.find_first_of("\r\n", at);
    if (end == std::string::npos) end = ged.size();
    std::string line = ged.substr(at, end - at);
    if (line.rfind("0 @", 0) == 0 && line.find('\0') == std::string::npos) {
      render_record(line.c_str());
      ++rendered;
    }
    at = end + 1;
  }
}

// Destroys the pools of records that the grammar expanded and never shrank, and the pool in
// flight when a fatal condition unwound the walk, so that memory stays flat from input to
// input.
void releaseExpansions(bool fatal) {
  std::vector<GedPool*> pools = grammar_take_loaded_pools();
  GedPool* inFlight = ged_pool_current();
  if (fatal && inFlight && std::find(pools.begin(), pools.end(), inFlight) == pools.end())
    pools.push_back(inFlight);
  for (GedPool* pool : pools) {
    ged_pool_set_current(pool);
    ged_pool_destroy();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = false;
  if (!registered) {
    grammar_register_actions();
    registered = true;
  }
  FuzzRun run;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t split = bytes.find(kSeparator);
  if (split == std::string::npos || split == 0) return 0;
  std::string grammar = bytes.substr(0, split);
  std::string ged = bytes.substr(split + 3);
  if (!fuzz_write_file("input.ged", reinterpret_cast<const uint8_t*>(ged.data()), ged.size())) return 0;

  FILE* stream = fmemopen(grammar.data(), grammar.size(), "rb");
  if (!stream) return 0;
  GrammarGrid grid;
  grammar_set_surface(&grid);
  GedPool* grammarPool = nullptr;
  std::unique_ptr<GedFile> file;
  bool fatal = false;
  try {
    GedNode* root = grammar_load(stream, &grammarPool);
    grammar_set_root(root);
    file = std::make_unique<GedFile>("input.ged");
    currentGedFile = file.get();
    renderRecords(ged);
  } catch (const FuzzFatal&) {
    fatal = true;
  }
  releaseExpansions(fatal);
  std::fclose(stream);
  currentGedFile = nullptr;
  file.reset();
  grammar_set_root(nullptr);
  grammar_free(grammarPool);
  grammar_set_surface(nullptr);
  fuzz_check_directory({});
  return 0;
}
