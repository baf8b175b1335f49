// The status-line definitions: which items the status line shows, and which
// keys it turns into commands, for each help context. TStatusLine draws the
// definition that statusDefFor picks for the focused view's context (another set
// while a modal dialog runs).
#pragma once

#include <cstddef>

namespace stirpex::toolkit {

// Keys the status line binds (mapped to the toolkit's key codes by TStatusLine).
enum class GedKey { F1, F3, F5, F6, ShiftF6, F7, F10, AltX, AltF3, AltR, AltT, AltG, AltP, AltS, Alt0, Esc };

struct StatusItem {
  const char* text;  // shown text with ~hot~ parts, or null for a hidden binding
  GedKey key;
  int command;
};

struct StatusDef {
  int minCtx;
  int maxCtx;
  const StatusItem* items;
  size_t count;
};

// The first definition whose range holds ctx, or null when none does; modal picks the
// definitions shown while a modal dialog runs.
const StatusDef* statusDefFor(int ctx, bool modal = false);
// The command bound to key in the definition for ctx, or 0 when it binds none.
int statusCommandFor(int ctx, GedKey key, bool modal = false);

}  // namespace stirpex::toolkit
