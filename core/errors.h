// core/ is the ground floor: error reporting, arenas, text and character-set
// helpers, the record tree, the GEDCOM reader and the reporter the jobs speak
// through (reporter.h). It uses nothing of the program's other folders.
//
// Errors. One that ends the job it happens in is thrown as a stirpex::core::Error,
// carrying the message the user sees; it unwinds to one of two boundaries, the
// program's command dispatch and the batch companion's main, which show the message
// and, for an error fatal to the program, end it with exit status 255 after the
// clean-up. Numbered errors take their message from one table of texts: the hundreds
// of a code name its class. A numbered error that lets the job go on is a warning,
// shown once per operation (core/reporter.h), and not thrown.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>
#include <string>

namespace stirpex::core {

// What a failed job hands to the boundary that started it.
class Error : public std::exception {
 public:
  // How the boundary shows the error, and whether the program goes on after it.
  enum class Kind {
    Refusal,  // a notice (an OK button only): the job was refused; the program goes on
    Failure,  // an error box: the job failed; the program goes on
    Unsound,  // an error box: what the job read changed under it; the program goes on, the
              // batch companion ends with exit status 255
    Fatal,    // an error box, then the program ends with exit status 255
  };
  // An error shown as text (its number code where the text shows one, else 0).
  explicit Error(std::string text, Kind kind = Kind::Fatal, int code = 0)
      : text_(std::move(text)), code_(code), kind_(kind) {}
  // The same error, said after a warning on what failed (a numbered warning raised where the
  // error begins, with no reporter at hand: the boundary says it first).
  Error(std::string text, std::string warning) : text_(std::move(text)), warning_(std::move(warning)), code_(0), kind_(Kind::Fatal) {}
  const char* what() const noexcept override { return text_.c_str(); }
  // The message as the user sees it, its lines separated by line feeds.
  const std::string& text() const noexcept { return text_; }
  // The number the message shows, or 0 for an error without one.
  int code() const noexcept { return code_; }
  Kind kind() const noexcept { return kind_; }
  // True when the program ends with exit status 255 after showing it.
  bool fatal() const noexcept { return kind_ == Kind::Fatal; }
  // The warning said before the error, or empty.
  const std::string& warning() const noexcept { return warning_; }

 private:
  std::string text_;
  std::string warning_;
  int code_;
  Kind kind_;
};

class Reporter;

// Shows error through reporter as its kind says: a notice, or an error box (its warning, if
// any, first).
void showError(Reporter& reporter, const Error& error);

// Raises a numbered error: a fatal one is thrown (stirpex::core::Error), a warning is said
// through reporter (once per operation), a code without a text says nothing.
void raiseError(Reporter& reporter, int16_t code);
// Raises a numbered error with a second line that says what failed and why ("writing the
// index file GDHa1b2c3: No space left on device").
void raiseErrorBecause(Reporter& reporter, int16_t code, const std::string& reason);
// The same where no reporter is at hand, for a fatal code; a warning raised so goes to
// standard error.
void raiseError(int16_t code);
void raiseErrorBecause(int16_t code, const std::string& reason);
// The text of a numbered error with its reason on a second line (empty for a code without
// a text).
std::string errorText(int16_t code, const std::string& reason);
// "verb what: the text of err", e.g. "writing tree.out: No space left on device"; control
// characters of what made visible.
std::string failureText(const char* verb, const std::string& what, int err);

// What a numbered error says: its message (the code filled in; empty for none) and
// whether it ends the program.
struct GedErrorAction {
  std::string text;
  bool fatal;
};
// The action for a code, by the program's one table of numbered errors.
GedErrorAction errorAction(int16_t code);

// The message of a file that cannot be opened (error 410).
inline constexpr char GED_MSG_OPEN_FAILED[] = "Could Not Open A File.";
// That message with what failed on a line of its own: "verb path: the text of err".
std::string openFailedText(const char* verb, const std::string& path, int err);

}  // namespace stirpex::core
