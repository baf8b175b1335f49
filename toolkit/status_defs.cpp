/*
 * Holds constant tables that pair keys with commands, grouped into item sets and tied to ranges of
 * help contexts. A lookup first picks the ordinary or the modal table, then takes the first entry
 * whose range holds the context, and a key is then searched only within that entry's items.
 * Nothing here changes at run time, so results depend on the arguments alone and returned pointers
 * stay valid for the program's life.
 */
#include "toolkit/status_defs.h"

#include <span>

#include "toolkit/commands.h"

namespace stirpex::toolkit {

namespace {

const StatusItem kGeneralItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~Alt-S~ Summary", GedKey::AltS, cmSummary},
    {"~F1~ Help", GedKey::F1, cmHelp},
    // The Window menu's keys, which the line has no room to name.
    {nullptr, GedKey::Alt0, cmWindowList},
    {nullptr, GedKey::ShiftF6, cmPrev},
};

const StatusItem kFileItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-G~ Split GEDCOM", GedKey::AltG, cmSplitGed},
    {"~Alt-T~ Trees", GedKey::AltT, cmTrees},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~Alt-R~ Jump", GedKey::AltR, cmJump},
    // Offered where the line has room for it (a wide screen).
    {"~Alt-S~ Summary", GedKey::AltS, cmSummary},
    {"~F1~ Help", GedKey::F1, cmHelp},
    // The line has no room left for their texts: the keys work all the same.
    {nullptr, GedKey::F7, cmFindPerson},
    {nullptr, GedKey::AltP, cmPedigree},
    {nullptr, GedKey::Alt0, cmWindowList},
    {nullptr, GedKey::ShiftF6, cmPrev},
};

// F6 is bound here and Alt-F3 is not, so with this set the close key yields no command.
const StatusItem kRecordViewItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~F6~ Switch Windows", GedKey::F6, cmNext},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~Alt-P~ Pedigree", GedKey::AltP, cmPedigree},
    {"~F1~ Help", GedKey::F1, cmHelp},
    {nullptr, GedKey::AltS, cmSummary},
    {nullptr, GedKey::Alt0, cmWindowList},
    {nullptr, GedKey::ShiftF6, cmPrev},
};

const StatusItem kPersonListItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-G~ Split GEDCOM", GedKey::AltG, cmSplitGed},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~F1~ Help", GedKey::F1, cmHelp},
    {nullptr, GedKey::AltP, cmPedigree},
    {nullptr, GedKey::AltS, cmSummary},
    {nullptr, GedKey::Alt0, cmWindowList},
    {nullptr, GedKey::ShiftF6, cmPrev},
};

// Alt-P is left unbound, unlike in the person list's set, which otherwise binds the same keys.
const StatusItem kPedigreeItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-G~ Split GEDCOM", GedKey::AltG, cmSplitGed},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~F1~ Help", GedKey::F1, cmHelp},
    {nullptr, GedKey::AltS, cmSummary},
    {nullptr, GedKey::Alt0, cmWindowList},
    {nullptr, GedKey::ShiftF6, cmPrev},
};

// Alt-S keeps its usual command and only its label differs; Alt-T works without being shown.
const StatusItem kSummaryItems[] = {
    {nullptr, GedKey::F10, cmMenu},
    {"~Alt-X~ Exit", GedKey::AltX, cmQuit},
    {"~Alt-S~ Again", GedKey::AltS, cmSummary},
    {"~F7~ Find Person", GedKey::F7, cmFindPerson},
    {"~Alt-F3~ Close", GedKey::AltF3, cmClose},
    {"~F1~ Help", GedKey::F1, cmHelp},
    {nullptr, GedKey::AltT, cmTrees},
    {nullptr, GedKey::Alt0, cmWindowList},
    {nullptr, GedKey::ShiftF6, cmPrev},
};

// Inside a modal dialog only help and the dialog's own keys work: the file commands, the
// menu and Alt-X wait until it is closed, so the line offers none of them.
const StatusItem kJumpItems[] = {
    {"~F1~ Help", GedKey::F1, cmHelp},
    {"You may also click on an Xref with your mouse.", GedKey::F10, cmMenu},
};

const StatusItem kHelpWindowItems[] = {
    {"~Esc~ Close", GedKey::Esc, cmCancel},
};

const StatusItem kModalItems[] = {
    {"~F1~ Help", GedKey::F1, cmHelp},
    {"~Esc~ Cancel", GedKey::Esc, cmCancel},
};

// N is deduced from the array, so the count follows when items are added or removed. The
// definition keeps a pointer to the items, not a copy, so the array must outlive it.
template <size_t N>
constexpr StatusDef def(int lo, int hi, const StatusItem (&items)[N]) {
  return StatusDef{lo, hi, items, N};
}

// Order matters where ranges overlap, since the earlier entry wins. Both ends of a range are
// inclusive, and a context in no range gets no definition.
const StatusDef kDefs[] = {
    def(hcNoContext, 29, kGeneralItems),
    def(hcRecordWindow, hcComments, kFileItems),
    def(hcRecordView, hcRecordView, kRecordViewItems),
    def(hcLiving, hcLiving, kFileItems),
    def(hcFindText, hcFindText, kGeneralItems),
    def(hcPersonList, hcPersonList, kPersonListItems),
    def(hcDetails, hcDetails, kFileItems),
    def(hcPedigree, hcPedigree, kPedigreeItems),
    def(hcSummary, hcSummary, kSummaryItems),
};

// The wide range stays last as the fallback: placed first, it would hide the narrower entries for
// contexts it also covers.
const StatusDef kModalDefs[] = {
    def(hcJumpInput, hcJumpInput, kJumpItems),
    def(hcHelpWindow, hcHelpWindow, kHelpWindowItems),
    def(hcNoContext, hcLastContext, kModalItems),
};

}  // namespace

const StatusDef* statusDefFor(int ctx, bool modal) {
  // The two tables have different lengths and so different array types; spans give both branches
  // one type. The address returned is that of the table's element, not of the temporary span.
  for (const StatusDef& d : modal ? std::span<const StatusDef>{kModalDefs} : std::span<const StatusDef>{kDefs})
    if (ctx >= d.minCtx && ctx <= d.maxCtx) return &d;
  return nullptr;
}

int statusCommandFor(int ctx, GedKey key, bool modal) {
  const StatusDef* d = statusDefFor(ctx, modal);
  if (!d) return 0;
  // Text is not looked at, so hidden bindings match too: in the summary set Alt-T is found at
  // index 6 and gives cmTrees. If a set bound a key twice, the first item would win.
  for (size_t i = 0; i < d->count; ++i)
    if (d->items[i].key == key) return d->items[i].command;
  // The same 0 answers a missing definition and an unbound key, so callers cannot tell them apart.
  return 0;
}

}  // namespace stirpex::toolkit
