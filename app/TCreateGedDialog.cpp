/*
 * Builds and runs the dialog that collects the settings for a new GEDCOM file. Values travel
 * between the controls and a CreateGedData record through setData and getData, and focusField
 * sends the user to the field that was refused. runCreateGedDialog ties these together: it shows
 * the dialog, reads it, applies the record's own checks and then the caller's, and shows it again
 * until both pass or the user cancels. When all trees are to be split, a flag makes each read
 * force the start and the file name.
 */
#include "app/TCreateGedDialog.h"

#include <climits>

#include "toolkit/commands.h"
#include "toolkit/screen_text.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/dialog_controls.h"

using namespace stirpex::trees;
using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

// Characters the fields take: a path or an xref as long as the system allows, a number of
// generations with room for one beyond the integer range (refused by its check), comments.
constexpr int kXrefField = PATH_MAX;
constexpr int kFileNameField = PATH_MAX;
// A 64-bit integer takes at most 20 characters with its sign, so a number too large for it still
// fits and reaches the check whole instead of being cut to a valid one.
constexpr int kGenerationsField = 24;
constexpr int kCommentsField = 100;

}  // namespace

TCreateGedDialog::TCreateGedDialog() : TGedWindow{"Create GEDCOM file"} {
  helpCtx = hcCreateGed;  // its buttons; each field has a topic of its own
  placeWindow(this, GedRect{4, 0, 77, 22});  // the details in a column of their own, right
  xref_ = makeInputLine(this, GedRect{29, 2, 39, 3}, kXrefField, hcCrossRef);
  xrefHistory_ = makeHistory(this, xref_, GedRect{39, 2, 42, 3}, 67);
  makeLabel(this, GedRect{4, 2, 28, 3}, "Individual's Cross ~R~ef:", xref_);
  direction_ = new TRadioCluster{
      this, GedRect{4, 4, 26, 7}, {"Only ~A~ncestors", "Only ~D~escendants", "A~l~l"}, hcDirection};
  // The enum's number serves as the cluster's value here and in setData, and getData casts it
  // back. The labels therefore have to stay in the order of the enum; the same holds for the other
  // three clusters.
  direction_->setValue(static_cast<int>(trees::Direction::All));
  spouses_ =
      new TRadioCluster{this, GedRect{4, 8, 29, 10}, {"Direct Line ~S~pouses", "All S~p~ouses"}, hcSpouses};
  spouses_->setValue(static_cast<int>(trees::Spouses::All));
  fileName_ = makeInputLine(this, GedRect{4, 12, 39, 13}, kFileNameField, hcNewFileName);
  fileNameHistory_ = makeHistory(this, fileName_, GedRect{39, 12, 42, 13}, 31);
  makeLabel(this, GedRect{4, 11, 27, 12}, "New GEDCOM ~F~ile Name: ", fileName_);
  generations_ = makeInputLine(this, GedRect{28, 14, 37, 15}, kGenerationsField, hcGenerations);
  makeLabel(this, GedRect{4, 14, 28, 15}, "~N~umber of Generations: ", generations_);
  comments_ = makeInputLine(this, GedRect{4, 17, 39, 18}, kCommentsField, hcComments);
  makeHistory(this, comments_, GedRect{39, 17, 42, 18}, 30);
  // Alt-C is Cancel's, as in every dialog of the program, and Alt-O Leave out's.
  makeLabel(this, GedRect{4, 16, 15, 17}, "Co~m~ments: ", comments_);
  makeStaticText(this, GedRect{4, 18, 20, 19}, "Living people:");
  living_ = new TRadioCluster{this, GedRect{4, 19, 42, 20}, {"K~e~ep", "Pr~i~vate", "Leave ~o~ut"}, hcLiving};
  living_->setValue(static_cast<int>(trees::Living::Keep));
  makeStaticText(this, GedRect{45, 17, 54, 18}, "Details:");
  details_ = new TRadioCluster{
      this, GedRect{45, 18, 72, 20}, {"E~v~erything", "Names, da~t~es and places"}, hcDetails};
  details_->setValue(static_cast<int>(trees::Details::All));
  makeButton(this, GedRect{33, 6, 39, 8}, "O~K~", cmOK, true);
  makeButton(this, GedRect{33, 8, 43, 10}, "~C~ancel", cmCancel, false);
  file_ = makeStaticText(this, GedRect{4, 1, 44, 2}, "");
}

void TCreateGedDialog::setGedFile(const std::string& gedPath) {
  // Doubled because a single & in a label marks a hot key and would vanish from the file name.
  file_->setText(screenText(dialogFileLine(gedPath)).replace(L"&", L"&&"));
  if (isShown()) redraw();
}

// The history buttons are disabled along with their fields, since each is tied to a field that
// must not change now.
void TCreateGedDialog::setSplitAll() {
  splitAll_ = true;
  for (finalcut::FWidget* w : {static_cast<finalcut::FWidget*>(xref_), static_cast<finalcut::FWidget*>(xrefHistory_),
                               static_cast<finalcut::FWidget*>(fileName_),
                               static_cast<finalcut::FWidget*>(fileNameHistory_)})
    w->setDisable();
  // Has to follow the disabling: None stands for the cross-reference line, and only once that is
  // disabled does focusField turn to the chosen direction button.
  focusField(CreateGedField::None);
}

void TCreateGedDialog::setData(const CreateGedData& data) {
  setLineText(xref_, data.xref.c_str());
  direction_->setValue(static_cast<int>(data.direction));
  spouses_->setValue(static_cast<int>(data.spouses));
  setLineText(fileName_, data.fileName.c_str());
  setLineText(generations_, data.generations.c_str());
  setLineText(comments_, data.comments.c_str());
  living_->setValue(static_cast<int>(data.living));
  details_->setValue(static_cast<int>(data.details));
  if (isShown()) redraw();
}

void TCreateGedDialog::getData(CreateGedData& data) const {
  using namespace stirpex::trees;
  data.xref = lineEditText(xref_);
  data.direction = static_cast<Direction>(direction_->value());
  data.spouses = static_cast<Spouses>(spouses_->value());
  data.fileName = lineEditText(fileName_);
  data.generations = lineEditText(generations_);
  data.comments = lineEditText(comments_);
  data.living = static_cast<Living>(living_->value());
  data.details = static_cast<Details>(details_->value());
  // Comes after the fields are read, so that the forced values replace whatever the disabled lines
  // hold.
  if (splitAll_) createGedForceSplitAll(data);
}

void TCreateGedDialog::focusField(CreateGedField field) {
  // Both Xref and None keep this default.
  finalcut::FWidget* target = xref_;
  switch (field) {
    case CreateGedField::Generations: target = generations_; break;
    case CreateGedField::FileName: target = fileName_; break;
    case CreateGedField::Xref:
    case CreateGedField::None: break;
  }
  // A split of all trees cannot be typed into the fields it forces: its first choice instead.
  focusControl(target->isEnabled() ? target : direction_->chosenButton());
}

std::unique_ptr<TCreateGedDialog> makeCreateGedDialog() {
  auto dialog = std::make_unique<TCreateGedDialog>();
  dialog->focusFirstChild();
  return dialog;
}

bool runCreateGedDialog(TCreateGedDialog& dialog, CreateGedData& data,
                        const std::function<CreateGedField(const CreateGedData&)>& check) {
  // F1 in a box that refuses a value shows the dialog's topic.
  TGedDesktop::HelpFor help{desktop(), hcCreateGed};
  // The first run stands outside the loop because no field is at fault yet, so the focus stays
  // where the caller left it. A cancel here leaves data untouched.
  if (dialog.execModal() == cmCancel) return false;
  while (true) {
    // From here on data holds what was typed, even if a later cancel makes the function return
    // false.
    dialog.getData(data);
    dialog.setData(data);  // a split of all trees shows the values it forced
    // The lambda is how the record's checks ask again: it puts the focus on the first bad field,
    // reruns the dialog and reads the new values into the same record. Its false means the user
    // cancelled, which ends the whole run.
    bool fieldsOk = validateCreateGedData(data, toolkit::programReporter(), [&dialog](CreateGedData& d) {
      dialog.focusField(createGedFirstBadField(d));
      if (dialog.execModal() == cmCancel) return false;
      dialog.getData(d);
      return true;
    });
    if (!fieldsOk) return false;
    // The caller's check sees only values that passed the record's checks. If it names FileName,
    // the dialog returns with the focus there, and the next pass reads everything anew and applies
    // both checks again, as the user may have changed other fields too.
    CreateGedField bad = check(data);
    if (bad == CreateGedField::None) return true;
    dialog.focusField(bad);
    if (dialog.execModal() == cmCancel) return false;
  }
}

}  // namespace stirpex::app
