#include "core/errors.h"

#include <cstdio>

#include "core/node.h"

namespace {

GedErrorHandler handlerSlot = nullptr;

// The standard-error message of a code's class, or null for codes of 500 and above.
const char* classMessage(int16_t code) {
  if (code < 100) return "GEDCOM ERROR:  Memory Error Number %d has occurred\n";
  if (code < 200) return "GEDCOM ERROR:  IO Error Number %d has occurred\n";
  if (code < 300) return "GEDCOM ERROR:  Bad GEDCOM Error Number %d has occurred\n";
  if (code < 400) return "GEDCOM ERROR:  GEDPROC Error Number %d has occurred\n";
  if (code < 500) return "GEDCOM ERROR:  GEDHASH Error Number %d has occurred\n";
  return nullptr;
}

}  // namespace

void ged_set_error_handler(GedErrorHandler handler) { handlerSlot = handler; }

GedErrorHandler ged_error_handler() { return handlerSlot; }

int16_t ged_error(int16_t code, GedNode* node) {
  if (handlerSlot) return handlerSlot(code, node);
  const char* message = classMessage(code);
  if (!message) return 1;
  std::fprintf(stderr, message, static_cast<int>(code));
  if (node && node->text) std::fprintf(stderr, "LINE: %s\n", node->text);
  return 1;
}
