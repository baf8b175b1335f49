// The index builder over arbitrary files: the bytes become a GEDCOM file (and,
// when asked, a continuation volume), its index is built under a small budget
// so that it may move to disk (and an xref map of any size, so that its xrefs may go
// to the table or to the xrefs on disk), every xref-like token of the input is looked up
// and fetched, and the table is iterated and destroyed. Nothing may be left in
// the working directory but the input files.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/node.h"
#include "core/arena.h"
#include "core/reader.h"
#include "harness.h"
#include "index/ged_file.h"
#include "index/hash_table.h"
#include "index/index_builder.h"
#include "index/xref_map.h"

namespace {

// Looks up and fetches the text between every pair of "@" signs (at most 64).
void lookUpTokens(GedHashTable* table, const std::string& text) {
  int looked = 0;
  for (size_t at = text.find('@'); at != std::string::npos && looked < 64; ++looked) {
    size_t close = text.find('@', at + 1);
    if (close == std::string::npos) break;
    std::string xref = text.substr(at, close - at + 1);
    if (xref.find('\0') == std::string::npos) {
      gedhash_lookup_offset(table, xref.c_str());
      stirpex::core::Arena arena(5000);
      gedhash_fetch_record(table, arena, xref.c_str(), 20000);
    }
    at = text.find('@', close + 1);
  }
}

void iterate(GedHashTable* table) {
  uint8_t key[256], data[256];
  uint16_t keyLen, dataLen;
  gedhash_rewind(table);
  for (uint32_t n = 0; n <= table->entry_count + 1; ++n)
    if (!gedhash_next(table, key, &keyLen, data, &dataLen, sizeof key, sizeof data)) return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  ged_mode = 0;
  int32_t budget = 200 + 100 * fuzz_take(data, size);  // 200 .. 25,700 (capped at 65,000)
  // The xrefs go to the map, to the table (no map), or past a small map to the xrefs on disk.
  uint8_t map = fuzz_take(data, size);
  gedhash_set_xref_budget(map % 3 == 0 ? GED_XREF_MEMORY_BUDGET : map % 3 == 1 ? 0 : 256 * size_t(map));
  uint8_t split = fuzz_take(data, size);
  size_t base = size;
  if (split & 1) base = size * (split >> 1) / 128;  // the rest goes to volume G00
  if (!fuzz_write_file("input.ged", data, base)) return 0;
  if ((split & 1) && !fuzz_write_file("input.G00", data + base, size - base)) return 0;
  try {
    GedHashTable table;
    gedhash_build_index(&table, "input.ged", 201, budget);
    lookUpTokens(&table, std::string(reinterpret_cast<const char*>(data), size));
    iterate(&table);
    gedhash_destroy(&table);
    if (table.ged_stream) std::fclose(table.ged_stream);
  } catch (const stirpex::core::Error& error) {
    fuzz_caught(error);
  }
  fuzz_check_directory({});
  return 0;
}
