// The Action dialog: what to do with the chosen GEDCOM file (view it, or make
// the list of trees with its options). The options show only while "Create
// List Of Trees" is chosen.
#pragma once

#include "app/dialog_records.h"

#include <functional>
#include <memory>
#include "toolkit/TGedWindow.h"

namespace stirpex::toolkit {
class TRadioCluster;
}

namespace stirpex::app {

class TActionDialog final : public toolkit::TGedWindow {
 public:
  TActionDialog();
  bool optionsShown() const { return optionsShown_; }
  // Puts the focus on the action radio buttons.
  void focusAction();
  // Puts the focus on the report-name line (its name was refused).
  void focusReportName();
  // Names the GEDCOM file the dialog is for, on its top row.
  void setGedFile(const std::string& gedPath);
  // The controls' values (hidden ones included).
  ActionFields fields() const;
  void getData(ActionData& data) const { actionStore(data, fields()); }

 private:
  void actionChanged();

  bool optionsShown_{true};
  uint16_t lastAction_{ACTION_TREES};
  toolkit::TRadioCluster* action_;
  finalcut::FCheckBox* autoSplit_;
  finalcut::FLineEdit* reportName_;
  finalcut::FButton* history_;
  finalcut::FButton* ok_;
  finalcut::FLabel* options_;
  finalcut::FLabel* nameLine1_;
  finalcut::FLabel* nameLine2_;
  finalcut::FLabel* file_;
};

// A new Action dialog with its defaults.
std::unique_ptr<TActionDialog> makeActionDialog();
// Runs the Action dialog; unless cancelled, copies its values into data and returns true.
bool runActionDialog(ActionData& data);
// As runActionDialog, but the dialog comes back (its values kept, the focus on the field at
// fault) while check(values) refuses them; check shows why.
// gedPath names the file it is for (none when empty).
bool runActionDialog(ActionData& data, const std::function<bool(TActionDialog&, const ActionData&)>& check,
                     const std::string& gedPath = {});

}  // namespace stirpex::app
