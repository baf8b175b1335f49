// core/ is the ground floor: error reporting, arenas, text and character-set
// helpers, the record tree, the GEDCOM reader, the reporter the jobs speak
// through (reporter.h) and the sink of fatal messages (screen.h). It uses
// nothing of the program's other folders.
//
// Numbered error reporting for every layer below the user interface.
// The hundreds of a code name its class; one process-wide handler slot
// decides what a report does.
#pragma once

#include <cstdint>
#include <string>

struct GedNode;

// Takes the code and the record line at fault (may be null); returns a severity.
using GedErrorHandler = int16_t (*)(int16_t code, GedNode* node);

// Stores the handler in the slot (null restores the default standard-error messages).
void ged_set_error_handler(GedErrorHandler handler);
// The installed handler, or null.
GedErrorHandler ged_error_handler();
// Reports an error: the handler's result, or the class message on stderr and 1.
int16_t ged_error(int16_t code, GedNode* node);
// Reports an error with a second line that says what failed and why ("writing the index
// file GDHa1b2c3: No space left on device"); the handler finds it in ged_error_reason().
int16_t ged_error_because(int16_t code, const std::string& reason);
// The second line of the error being reported, or "" (set while its handler runs).
const std::string& ged_error_reason();
// "verb what: the text of err", e.g. "writing tree.out: No space left on device"; control
// characters of what made visible.
std::string ged_failure(const char* verb, const std::string& what, int err);

// What the program does with a numbered error: the message to show (the code filled
// in, and the reason of ged_error_because on a line of its own; empty for none), whether the program then ends with exit status 255, and the
// result handed back to the raising site.
struct GedErrorAction {
  std::string text;
  bool fatal;
  int16_t result;
};
// The action for a code, by the program's one table of numbered errors.
GedErrorAction ged_error_action(int16_t code);

// The message of a file that cannot be opened (error 410).
inline constexpr char GED_MSG_OPEN_FAILED[] = "Could Not Open A File.";
// That message with what failed on a line of its own: "verb path: the text of err".
std::string ged_open_failed_text(const char* verb, const std::string& path, int err);
