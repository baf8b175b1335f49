#include "grammar/grammar_fetch.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/node.h"
#include "core/pointer.h"
#include "index/ged_file.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"

GedNode* grammar_fetch_labelled(const char* line) {
  const char* at = line ? std::strchr(line, '@') : nullptr;
  return at ? currentGedFile ? currentGedFile->fetch(at + 1, GRAMMAR_DATA_BUFFER) : nullptr : nullptr;
}

GedNode* grammar_fetch_pointer(GedNode* line) {
  std::string_view key;
  if (ged_value_kind(ged_value(line), &key) != GedValueKind::Pointer) return nullptr;
  GedNode* record = currentGedFile ? currentGedFile->fetch(key, GRAMMAR_DATA_BUFFER) : nullptr;
  if (record == nullptr) ged_error(GRAMMAR_ERR_FETCH, line);
  return record;
}
