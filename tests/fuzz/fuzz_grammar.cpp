// The grammar loader and walk: the input is a grammar file, the separator
// "\xff\xfe\xfd", and a GEDCOM file. The grammar is loaded, the GEDCOM file
// indexed, and every record that starts with an xref (at most 20) is rendered
// onto a character grid through the program's actions.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/reader.h"
#include "harness.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_surface.h"

namespace {

using namespace stirpex::index;
using namespace stirpex::grammar;

constexpr char kSeparator[] = "\xff\xfe\xfd";

void renderRecords(RenderContext& context, const std::string& ged) {
  int rendered = 0;
  for (size_t at = 0; at < ged.size() && rendered < 20;) {
    size_t end = ged.find_first_of("\r\n", at);
    if (end == std::string::npos) end = ged.size();
    std::string line = ged.substr(at, end - at);
    if (line.rfind("0 @", 0) == 0 && line.find('\0') == std::string::npos) {
      renderRecord(context, line.c_str());
      ++rendered;
    }
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t split = bytes.find(kSeparator);
  if (split == std::string::npos || split == 0) return 0;
  std::string grammarText = bytes.substr(0, split);
  std::string ged = bytes.substr(split + 3);
  if (!fuzz_write_file("input.ged", reinterpret_cast<const uint8_t*>(ged.data()), ged.size())) return 0;

  FILE* stream = fmemopen(grammarText.data(), grammarText.size(), "rb");
  if (!stream) return 0;
  GrammarGrid grid;
  try {
    // The records the grammar expanded and never shrank go with the context, also when a
    // fatal condition unwinds the walk, so that memory stays flat from input to input.
    Grammar grammar(stream, standardActions(), fuzz_reporter());
    GedFile file("input.ged");
    RenderContext context(grammar, &file, &grid, file.charset(), fuzz_reporter());
    renderRecords(context, ged);
  } catch (const stirpex::core::Error& error) {
    fuzz_caught(error);
  }
  std::fclose(stream);
  fuzz_check_directory({});
  return 0;
}
