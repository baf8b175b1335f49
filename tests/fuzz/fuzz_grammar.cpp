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

#include "core/arena.h"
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

// Destroys the arenas of records that the grammar expanded and never shrank (the
// pairs of node and arena kept in the index), so that memory stays flat from input
// to input.
void releaseExpansions(GedHashTable* index) {
  std::vector<stirpex::core::Arena*> arenas;
  uint8_t key[64], value[64];
  uint16_t keyLen = 0, valueLen = 0;
  gedhash_rewind(index);
  while (gedhash_next(index, key, &keyLen, value, &valueLen, sizeof key, sizeof value)) {
    if (keyLen != sizeof(GedNode*) || valueLen != sizeof(stirpex::core::Arena*)) continue;
    stirpex::core::Arena* arena;
    std::memcpy(&arena, value, sizeof arena);
    arenas.push_back(arena);
  }
  for (stirpex::core::Arena* arena : arenas) delete arena;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = false;
  if (!registered) {
    grammar_register_actions();
    registered = true;
  }
  FuzzRun run;
  ged_mode = 0;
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
  stirpex::core::Arena grammarArena(GRAMMAR_ARENA_BLOCK);
  std::unique_ptr<GedFile> file;
  try {
    GedNode* root = grammar_load(stream, grammarArena);
    grammar_set_root(root);
    file = std::make_unique<GedFile>("input.ged", 201);
    currentGedFile = file.get();
    currentIndex = file->table();
    renderRecords(ged);
  } catch (const stirpex::core::Error& error) {
    fuzz_caught(error);
  }
  if (file) releaseExpansions(file->table());
  std::fclose(stream);
  currentGedFile = nullptr;
  currentIndex = nullptr;
  file.reset();
  grammar_set_root(nullptr);
  grammar_set_surface(nullptr);
  fuzz_check_directory({});
  return 0;
}
