// core/ is the ground floor: error reporting, memory pools, text and character-set
// helpers, the record tree, the GEDCOM reader and the seam to the screen
// (screen.h). It uses nothing of the program's other folders.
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
// Gives the next report a line saying what failed (for a file: its name and the system's
// reason), shown under the message; that report clears it.
void ged_error_detail(const std::string& text);

// What the program does with a numbered error: the message to show (the code filled
// in; empty for none), whether the program then ends with exit status 255, and the
// result handed back to the raising site.
struct GedErrorAction {
  std::string text;
  bool fatal;
  int16_t result;
};
// The action for a code, by the program's one table of numbered errors; a message gets
// the detail given for the report being made on a line of its own.
GedErrorAction ged_error_action(int16_t code);

// The message of a file that cannot be opened (error 410).
inline constexpr char GED_MSG_OPEN_FAILED[] = "Could Not Open A File.";
// That message with the file's name and the system's reason on a line of their own.
std::string ged_open_failed_text(const std::string& path, const std::string& reason);
