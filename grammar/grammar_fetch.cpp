#include "grammar/grammar_fetch.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/node.h"
#include "core/pointer.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"

GedNode* grammar_fetch_labelled(stirpex::core::Arena& arena, const char* line) {
  const char* at = line ? std::strchr(line, '@') : nullptr;
  return at ? gedhash_fetch_record(currentIndex, arena, at + 1, GRAMMAR_DATA_BUFFER) : nullptr;
}

GedNode* grammar_fetch_pointer(stirpex::core::Arena& arena, GedNode* line) {
  std::string_view key;
  if (ged_value_kind(ged_value(line), &key) != GedValueKind::Pointer) return nullptr;
  return gedhash_fetch_record(currentIndex, arena, std::string(key).c_str(), GRAMMAR_DATA_BUFFER);
}
