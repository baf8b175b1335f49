// The index builder over arbitrary files: the bytes become a GEDCOM file (and,
// when asked, a continuation volume), its index is built with an xref map of any
// size (so that its xrefs may stay in the map or go past it to the xrefs on disk),
// every xref-like token of the input is looked up and fetched, and the file is
// closed. Nothing may be left in the working directory but the input files.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/node.h"
#include "core/arena.h"
#include "core/reader.h"
#include "harness.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "index/xref_map.h"

using namespace stirpex::index;

namespace {

// Looks up and fetches the text between every pair of "@" signs (at most 64).
void lookUpTokens(const GedFile& file, const std::string& text) {
  int looked = 0;
  for (size_t at = text.find('@'); at != std::string::npos && looked < 64; ++looked) {
    size_t close = text.find('@', at + 1);
    if (close == std::string::npos) break;
    std::string xref = text.substr(at, close - at + 1);
    file.lookup(xref);
    stirpex::core::Arena arena(5000);
    file.fetch(arena, xref, 20000, fuzz_reporter());
    at = text.find('@', close + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  // The xrefs go to the map, all to disk (no map), or past a small map to the xrefs on disk.
  uint8_t map = fuzz_take(data, size);
  size_t budget = map % 3 == 0 ? GED_XREF_MEMORY_BUDGET : map % 3 == 1 ? 0 : 256 * size_t(map);
  uint8_t split = fuzz_take(data, size);
  size_t base = size;
  if (split & 1) base = size * (split >> 1) / 128;  // the rest goes to volume G00
  if (!fuzz_write_file("input.ged", data, base)) return 0;
  if ((split & 1) && !fuzz_write_file("input.G00", data + base, size - base)) return 0;
  try {
    GedFile file("input.ged", budget);
    lookUpTokens(file, std::string(reinterpret_cast<const char*>(data), size));
  } catch (const stirpex::core::Error& error) {
    fuzz_caught(error);
  }
  fuzz_check_directory({});
  return 0;
}
