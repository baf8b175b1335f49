#include "core/errors.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/node.h"

namespace {

GedErrorHandler handlerSlot = nullptr;
std::string reasonSlot;

// The standard-error message of a code's class, or null for codes of 500 and above.
const char* classMessage(int16_t code) {
  if (code < 100) return "GEDCOM ERROR:  Memory Error Number %d has occurred\n";
  if (code < 200) return "GEDCOM ERROR:  IO Error Number %d has occurred\n";
  if (code < 300) return "GEDCOM ERROR:  Bad GEDCOM Error Number %d has occurred\n";
  if (code < 400) return "GEDCOM ERROR:  GEDPROC Error Number %d has occurred\n";
  if (code < 500) return "GEDCOM ERROR:  GEDHASH Error Number %d has occurred\n";
  return nullptr;
}

// The program's answers, searched in order: the single codes come before their classes.
// The box texts differ from the class messages above by a blank in the IO and GEDPROC
// texts, and carry no line feed.
struct ActionRule {
  int16_t low, high;   // codes low to high
  const char* format;  // message (%d is the code), or null for none
  bool fatal;
  int16_t result;
};
constexpr ActionRule kActionRules[] = {
    {INT16_MIN, 99, "GEDCOM ERROR:  Memory Error Number %d has occurred", true, 0},
    {100, 199, "GEDCOM ERROR:  IO Error Number %d has  occurred", true, 0},
    {200, 299, "GEDCOM ERROR:  Bad GEDCOM Error Number %d has occurred", false, 201},
    {300, 399, "GEDCOM ERROR:  GEDPROC Error Number %d has  occurred", false, 201},
    {410, 410, GED_MSG_OPEN_FAILED, true, 0},
    {412, 412, "Stirpex does not support GEDCOM files that span multiple disks.", false, 201},
    {413, 413, nullptr, false, 1},
    {400, 499, "GEDCOM ERROR:  GEDHASH Error Number %d has occurred", false, 201},
};

}  // namespace

GedErrorAction ged_error_action(int16_t code) {
  for (const ActionRule& r : kActionRules) {
    if (code < r.low || code > r.high) continue;
    GedErrorAction action{"", r.fatal, r.result};
    if (r.format) {
      char text[96];
      std::snprintf(text, sizeof text, r.format, static_cast<int>(code));
      action.text = text;
      if (!reasonSlot.empty()) action.text += "\n" + reasonSlot;
    }
    return action;
  }
  return GedErrorAction{"", false, 201};
}

void ged_set_error_handler(GedErrorHandler handler) { handlerSlot = handler; }

GedErrorHandler ged_error_handler() { return handlerSlot; }

int16_t ged_error(int16_t code, GedNode* node) {
  if (handlerSlot) return handlerSlot(code, node);
  const char* message = classMessage(code);
  if (!message) return 1;
  std::fprintf(stderr, message, static_cast<int>(code));
  if (!reasonSlot.empty()) std::fprintf(stderr, "%s\n", reasonSlot.c_str());
  if (node && node->text) std::fprintf(stderr, "LINE: %s\n", node->text);
  return 1;
}

int16_t ged_error_because(int16_t code, const std::string& reason) {
  // Restored after the report: a handler may raise another error on the way.
  std::string outer = reason;
  reasonSlot.swap(outer);
  int16_t result = ged_error(code, nullptr);
  reasonSlot.swap(outer);
  return result;
}

const std::string& ged_error_reason() { return reasonSlot; }

std::string ged_failure(const char* verb, const std::string& what, int err) {
  // A name with control characters shows them as signs: none reaches the terminal.
  return std::string(verb) + " " + charset_decode(what.c_str(), GedCharset::Utf8) + ": " + std::strerror(err);
}

std::string ged_open_failed_text(const char* verb, const std::string& path, int err) {
  return std::string(GED_MSG_OPEN_FAILED) + "\n" + ged_failure(verb, path, err);
}
