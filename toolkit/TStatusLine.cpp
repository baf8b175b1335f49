#include "toolkit/TStatusLine.h"

#include <cstring>

#include "toolkit/TGedDesktop.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/commands.h"

namespace stirpex::toolkit {

using finalcut::FKey;
using finalcut::FPoint;

namespace {

constexpr GedKey kAllKeys[] = {GedKey::F1,   GedKey::F3,    GedKey::F5,   GedKey::F6,   GedKey::ShiftF6,
                               GedKey::F7,   GedKey::F10,   GedKey::AltX, GedKey::AltF3, GedKey::AltR,
                               GedKey::AltT, GedKey::AltG,  GedKey::AltP, GedKey::AltS, GedKey::Alt0, GedKey::Esc};

// True when the item's command would do something where the user is now.
bool enabled(const StatusItem& item) { return !desktop() || desktop()->commandEnabled(item.command); }

// Walks the shown items of a definition: fn(item, first column, width) for each. Items go in
// their order while they fit; the help item keeps its room on a narrow line, the others before
// it giving way.
template <typename Fn>
void forEachShown(const StatusDef* def, int width, Fn fn) {
  auto columns = [](const StatusItem& item) { return hotTextWidth(item.text) + 2; };
  auto shown = [](const StatusItem& item) { return item.text && enabled(item); };
  int helpRoom = 0;  // columns of the help items not yet drawn
  for (size_t i = 0; def && i < def->count; ++i)
    if (shown(def->items[i]) && def->items[i].command == cmHelp) helpRoom += columns(def->items[i]);
  int x = 0;
  for (size_t i = 0; def && i < def->count; ++i) {
    const StatusItem& item = def->items[i];
    if (!shown(item)) continue;
    const int w = columns(item);
    const bool help = item.command == cmHelp;
    if (help) helpRoom -= w;
    if (x + w + helpRoom > width) {
      if (help) break;
      continue;
    }
    fn(item, x, w);
    x += w;
  }
}

// The definition for what the user is in now: the focused context, modal or not.
const StatusDef* currentDef() {
  TGedDesktop* desk = desktop();
  return desk ? statusDefFor(desk->getHelpCtx(), desk->modalRunning()) : nullptr;
}

}  // namespace

finalcut::FKey keyCode(GedKey key) {
  switch (key) {
    case GedKey::F1: return FKey::F1;
    case GedKey::F3: return FKey::F3;
    case GedKey::F5: return FKey::F5;
    case GedKey::F6: return FKey::F6;
    case GedKey::ShiftF6: return FKey::F18;  // terminals of the xterm kind number Shift-F6 so
    case GedKey::F7: return FKey::F7;
    case GedKey::F10: return FKey::F10;
    case GedKey::AltX: return FKey::Meta_x;
    case GedKey::AltF3: return FKey::Meta_f3;
    case GedKey::AltR: return FKey::Meta_r;
    case GedKey::AltT: return FKey::Meta_t;
    case GedKey::AltG: return FKey::Meta_g;
    case GedKey::AltP: return FKey::Meta_p;
    case GedKey::AltS: return FKey::Meta_s;
    case GedKey::Alt0: return FKey::Meta_0;
    case GedKey::Esc: return FKey::Escape;
  }
  return FKey::None;
}

TStatusLine::TStatusLine(finalcut::FWidget* parent) : TLeftButtonOnly<finalcut::FWindow>{parent} {
  // A window of its own, as the toolkit's mouse reaches only windows and their
  // controls; it never takes the focus, so the context it shows stays put.
  unsetFocusable();
  addTimer(100);
}

// The items of the definition that are offered now, one bit each.
unsigned long TStatusLine::offered(const StatusDef* def) {
  unsigned long bits = 0;
  for (size_t i = 0; def && i < def->count && i < 8 * sizeof bits; ++i)
    if (enabled(def->items[i])) bits |= 1ul << i;
  return bits;
}

void TStatusLine::update() {
  const StatusDef* def = currentDef();
  if (!desktop() || (drawn_ && def == drawnDef_ && offered(def) == drawnOffered_)) return;
  redraw();
}

void TStatusLine::draw() {
  const auto& wc = getColorTheme();
  const StatusDef* def = currentDef();
  drawnDef_ = def;
  drawnOffered_ = offered(def);
  drawn_ = true;
  const int width = static_cast<int>(getWidth());
  setColor(wc->statusbar_fg, wc->statusbar_bg);
  print() << FPoint{1, 1};
  for (int x = 0; x < width; ++x) print() << L' ';
  forEachShown(def, width, [&](const StatusItem& item, int x, int) {
    print() << FPoint{x + 1, 1} << ' ';
    bool hot = false;
    for (const char* p = item.text; *p; ++p) {
      if (*p == '~') {
        hot = !hot;
        if (hot)
          setColor(wc->statusbar_hotkey_fg, wc->statusbar_hotkey_bg);
        else
          setColor(wc->statusbar_fg, wc->statusbar_bg);
        continue;
      }
      print() << *p;
    }
    setColor(wc->statusbar_fg, wc->statusbar_bg);
    print() << ' ';
  });
}

bool handleStatusKey(finalcut::FKey pressed) {
  if (!desktop()) return false;
  // Terminals of the xterm kind report Alt-F3 as function key 51.
  if (pressed == FKey::F51) pressed = FKey::Meta_f3;
  for (GedKey k : kAllKeys) {
    if (keyCode(k) != pressed) continue;
    int command = statusCommandFor(desktop()->getHelpCtx(), k, desktop()->modalRunning());
    // F10 opens the menu only where the definition binds it; elsewhere (the Record View) it is
    // taken here, so the toolkit's own menu key does not act either.
    if (command == 0) return k == GedKey::F10 && !desktop()->modalRunning();
    // Inside a modal dialog only help works; other keys stay the dialog's (hot keys). FINAL CUT
    // 0.8.0 fires menu accelerators there too, which the desktop's dispatch ignores.
    if (command != cmHelp && desktop()->modalRunning()) return false;
    desktop()->dispatch(command);
    return true;
  }
  return false;
}

void TStatusLine::onMouseUp(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left || !desktop()) return;
  const int col = ev->getX() - 1;
  int command = 0;
  forEachShown(currentDef(), static_cast<int>(getWidth()),
               [&](const StatusItem& item, int x, int w) {
                 if (col >= x && col < x + w) command = item.command;
               });
  if (command) desktop()->dispatch(command);
}

void TStatusLine::onTimer(finalcut::FTimerEvent*) { update(); }

}  // namespace stirpex::toolkit
