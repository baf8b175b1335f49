// The message of a fatal error: shown where the program shows its errors (an
// error box, a line on standard error) before the program ends with exit
// status 255. Everything else the engine says goes through the reporter it is
// handed (core/reporter.h).
#pragma once

// Receives the message of a fatal error before the program ends; it may show what the
// running operations hold back first.
using GedFatalSink = void (*)(const char* text);

// Installs the sink; null restores the plain standard-error one.
void ged_set_fatal_sink(GedFatalSink sink);
// Shows text through the sink, then closes everything and ends the program with exit status 255.
[[noreturn]] void fatalError(const char* text);
