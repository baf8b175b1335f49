#include "core/errors.h"

#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/reporter.h"

namespace stirpex::core {

namespace {

// The message of a code (%d is the code), or null for none; fatal set for the codes that end
// the program. The single codes come before their classes; the IO and GEDPROC texts have two
// blanks before "occurred".
const char* messageFormat(int16_t code, bool* fatal) {
  *fatal = code < 200 || code == 410;
  if (code < 100) return "GEDCOM ERROR:  Memory Error Number %d has occurred";
  if (code < 200) return "GEDCOM ERROR:  IO Error Number %d has  occurred";
  if (code < 300) return "GEDCOM ERROR:  Bad GEDCOM Error Number %d has occurred";
  if (code < 400) return "GEDCOM ERROR:  GEDPROC Error Number %d has  occurred";
  if (code == 410) return GED_MSG_OPEN_FAILED;
  if (code == 412) return "Stirpex does not support GEDCOM files that span multiple disks.";
  if (code < 500) return "GEDCOM ERROR:  GEDHASH Error Number %d has occurred";
  return nullptr;
}

}  // namespace

GedErrorAction errorAction(int16_t code) {
  bool fatal = false;
  const char* format = messageFormat(code, &fatal);
  if (!format) return GedErrorAction{"", false};
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<int>(code));
  return GedErrorAction{text, fatal};
}

namespace {

// Throws a fatal code's error; the text of a warning to say (empty for none).
std::string raise(int16_t code, const std::string& reason) {
  GedErrorAction action = errorAction(code);
  if (action.text.empty()) return "";
  if (!reason.empty()) action.text += "\n" + reason;
  if (action.fatal) throw Error(std::move(action.text), Error::Kind::Fatal, code);
  return action.text;
}

}  // namespace

std::string errorText(int16_t code, const std::string& reason) {
  std::string text = errorAction(code).text;
  if (!text.empty() && !reason.empty()) text += "\n" + reason;
  return text;
}

void raiseError(Reporter& reporter, int16_t code) { raiseErrorBecause(reporter, code, ""); }

void raiseErrorBecause(Reporter& reporter, int16_t code, const std::string& reason) {
  std::string warning = raise(code, reason);
  if (!warning.empty()) reporter.warning(warning);
}

void raiseError(int16_t code) { raiseErrorBecause(code, ""); }

void raiseErrorBecause(int16_t code, const std::string& reason) {
  std::string warning = raise(code, reason);
  if (warning.empty()) return;
  std::fputs(warning.c_str(), stderr);
  std::fputc('\n', stderr);
}

std::string failureText(const char* verb, const std::string& what, int err) {
  // A name with control characters shows them as signs: none reaches the terminal.
  return std::string(verb) + " " + decodeToUtf8(what.c_str(), GedCharset::Utf8) + ": " + std::strerror(err);
}

std::string openFailedText(const char* verb, const std::string& path, int err) {
  return std::string(GED_MSG_OPEN_FAILED) + "\n" + failureText(verb, path, err);
}

void showError(Reporter& reporter, const Error& error) {
  if (!error.warning().empty()) reporter.warning(error.warning());
  if (error.text().empty()) return;
  if (error.kind() == Error::Kind::Refusal)
    reporter.notice(error.text());
  else
    reporter.error(error.text());
}

}  // namespace stirpex::core
