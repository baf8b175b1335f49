/*
 * Passes the text of a fatal error to one process-wide sink, else to standard error, then ends the
 * program.
 */
#include "core/screen.h"

#include <cstdio>

#include "core/cleanup.h"

namespace {

GedFatalSink fatalSink = nullptr;

}  // namespace

void ged_set_fatal_sink(GedFatalSink sink) { fatalSink = sink; }

void fatalError(const char* text) {
  if (fatalSink) {
    fatalSink(text);
  } else {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
  }
  ged_fatal_exit();
}
