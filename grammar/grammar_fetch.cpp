/*
 * Takes a record's key from a text line or a node's value and has the document read that record
 * into the caller's arena, which must live as long as the record is used.
 */
#include "grammar/grammar_fetch.h"

#include <cstring>
#include <string>

#include "core/node.h"
#include "core/pointer.h"
#include "grammar/grammar.h"
#include "index/ged_file.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::grammar {

GedNode* fetchLabelled(const GedFile* document, core::Arena& arena, const char* line,
                       core::Reporter& reporter) {
  const char* at = line != nullptr ? std::strchr(line, '@') : nullptr;
  return at != nullptr && document != nullptr ? document->fetch(arena, at + 1, GRAMMAR_DATA_BUFFER, reporter) : nullptr;
}

GedNode* fetchPointer(const GedFile* document, core::Arena& arena, GedNode* line,
                      core::Reporter& reporter) {
  std::string_view key;
  if (document == nullptr || valueKind(valueOf(line), &key) != GedValueKind::Pointer) return nullptr;
  // The key is a view without a terminator of its own, hence the string.
  return document->fetch(arena, std::string(key).c_str(), GRAMMAR_DATA_BUFFER, reporter);
}

}  // namespace stirpex::grammar
