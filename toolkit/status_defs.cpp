#include "toolkit/status_defs.h"

#include "toolkit/commands.h"

namespace {

const StatusItem kGeneralItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~F1~ Help", GedKey::F1, cmHelp},
};

const StatusItem kFileItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-G~ Split GEDCOM", GedKey::AltG, cmSplitGed},
    {"~Alt-T~ Trees", GedKey::AltT, cmTrees},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~Alt-R~ Jump", GedKey::AltR, cmJump},
    {"~F1~ Help", GedKey::F1, cmHelp},
    // The line has no room left for its text: the key works all the same.
    {nullptr, GedKey::F7, cmFindPerson},
};

const StatusItem kRecordViewItems[] = {
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~F6~ Switch Windows", GedKey::F6, cmNext},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~F1~ Help", GedKey::F1, cmHelp},
};

const StatusItem kPersonListItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-G~ Split GEDCOM", GedKey::AltG, cmSplitGed},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~F1~ Help", GedKey::F1, cmHelp},
};

template <size_t N>
constexpr StatusDef def(int lo, int hi, const StatusItem (&items)[N]) {
  return StatusDef{lo, hi, items, N};
}

const StatusDef kDefs[] = {
    def(hcNoContext, 29, kGeneralItems),
    def(hcRecordWindow, hcComments, kFileItems),
    def(hcRecordView, hcRecordView, kRecordViewItems),
    def(hcLiving, hcLiving, kFileItems),
    def(hcFindText, hcFindText, kGeneralItems),
    def(hcPersonList, hcPersonList, kPersonListItems),
};

}  // namespace

const StatusDef* statusDefFor(int ctx) {
  for (const StatusDef& d : kDefs)
    if (ctx >= d.minCtx && ctx <= d.maxCtx) return &d;
  return nullptr;
}

int statusCommandFor(int ctx, GedKey key) {
  const StatusDef* d = statusDefFor(ctx);
  if (!d) return 0;
  for (size_t i = 0; i < d->count; ++i)
    if (d->items[i].key == key) return d->items[i].command;
  return 0;
}
