/*
 * Builds the dialog that offers viewing a GEDCOM file or listing its trees, and runs it until its
 * values are accepted or the user cancels. The constructor makes the controls with their defaults,
 * and a change of the radio choice calls back into the dialog, which shows or hides the list
 * options. The run functions repeat the same dialog object while the caller's check refuses the
 * values. The caller's record is written only on acceptance, so a cancel leaves it as it was.
 */
#include "app/TActionDialog.h"

#include <climits>

#include "toolkit/commands.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/screen_text.h"
#include "trees/tree_report.h"

using namespace stirpex::trees;
using namespace stirpex::toolkit;

namespace stirpex::app {

TActionDialog::TActionDialog() : TGedWindow{"Action For GEDCOM File"} {
  helpCtx = hcActionRadio;  // its buttons and texts: the topic of the choice
  placeWindow(this, GedRect{35, 2, 75, 23});
  action_ = new TRadioCluster{this, GedRect{7, 4, 33, 6}, {"~V~iew GEDCOM file", "Create List Of ~T~rees"},
                              hcActionRadio};
  action_->setValue(ACTION_TREES);
  makeStaticText(this, GedRect{13, 2, 25, 3}, "Choose One:");
  autoSplit_ = makeCheckBox(this, GedRect{7, 9, 33, 10}, "~A~uto Split All Trees", hcAutoSplit);
  reportName_ = makeInputLine(this, GedRect{7, 14, 27, 15}, PATH_MAX, hcReportName);
  setLineText(reportName_, TREE_REPORT_DEFAULT_NAME);
  history_ = makeHistory(this, reportName_, GedRect{27, 14, 30, 15}, 11);
  ok_ = makeButton(this, GedRect{8, 17, 16, 19}, "O~k~", cmOK, true);
  makeButton(this, GedRect{21, 17, 33, 19}, "~C~ancel", cmCancel, false);
  options_ = makeStaticText(this, GedRect{16, 7, 24, 8}, "OPTIONS:");
  nameLine1_ = makeLabel(this, GedRect{7, 11, 30, 12}, "~N~ame of File Containing", reportName_);
  nameLine2_ = makeStaticText(this, GedRect{7, 12, 32, 13}, "The List of Family Trees:");
  file_ = makeStaticText(this, GedRect{2, 1, 38, 2}, "");
  // Hooked up last: actionChanged uses the option controls and the OK button, so they must all
  // exist, and the setValue above cannot reach it.
  action_->onChange = [this] { actionChanged(); };
}

void TActionDialog::setGedFile(const std::string& gedPath) {
  // A single & in a label's text marks its hot key, so each one is doubled: "R&D.ged" is passed as
  // "R&&D.ged".
  file_->setText(screenText(dialogFileLine(gedPath)).replace(L"&", L"&&"));
  if (isShown()) redraw();
}

void TActionDialog::focusAction() { action_->focusValue(); }

void TActionDialog::focusReportName() { focusControl(reportName_); }

ActionFields TActionDialog::fields() const {
  return ActionFields{action_->value(), autoSplit_->isChecked(), lineEditText(reportName_)};
}

void TActionDialog::actionChanged() {
  lastAction_ = static_cast<uint16_t>(action_->value());
  finalcut::FWidget* views[] = {autoSplit_, reportName_, history_, options_, nameLine1_, nameLine2_};
  // optionsShown_ records what is on screen, so choosing the same action again falls through to
  // the return and neither moves the focus nor redraws.
  if (lastAction_ == ACTION_VIEW && optionsShown_) {
    optionsShown_ = false;
    for (auto* v : views) v->hide();
    // The focus may not stay on a control that was just hidden; OK is visible for both actions.
    focusOn(ok_);
  } else if (lastAction_ == ACTION_TREES && !optionsShown_) {
    optionsShown_ = true;
    for (auto* v : views) v->show();
    focusOn(autoSplit_);
  } else {
    return;
  }
  redraw();
}

std::unique_ptr<TActionDialog> makeActionDialog() {
  auto dialog = std::make_unique<TActionDialog>();
  dialog->focusAction();
  return dialog;
}

bool runActionDialog(ActionData& data) {
  // This check accepts everything, so the dialog runs once and closes on the first answer.
  return runActionDialog(data, [](TActionDialog&, const ActionData&) { return true; });
}

bool runActionDialog(ActionData& data, const std::function<bool(TActionDialog&, const ActionData&)>& check,
                     const std::string& gedPath) {
  std::unique_ptr<TActionDialog> dialog = makeActionDialog();
  if (!gedPath.empty()) dialog->setGedFile(gedPath);
  // F1 in a box that refuses the report name shows that line's topic.
  TGedDesktop::HelpFor help{desktop(), hcReportName};
  while (dialog->execModal() != cmCancel) {
    // Works on a copy, so that values the check refuses never reach data.
    ActionData chosen = data;
    dialog->getData(chosen);
    if (!check(*dialog, chosen)) continue;
    data = chosen;
    return true;
  }
  return false;
}

}  // namespace stirpex::app
