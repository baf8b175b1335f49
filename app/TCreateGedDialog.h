// The "Create GEDCOM file" dialog: the start individual, the relatives to
// follow, the new file's name and the number of generations of one split.
//   std::unique_ptr<TCreateGedDialog> d = makeCreateGedDialog();
//   d->setData(data);
//   if (runCreateGedDialog(*d, data, checkOfTheCaller)) ...split...
// A check that fails brings the dialog back with what the user typed and the
// focus on the field at fault.
#pragma once

#include "app/dialog_records.h"

#include <functional>
#include <memory>
#include "toolkit/TGedWindow.h"

namespace stirpex::toolkit {
class TRadioCluster;
}

namespace stirpex::app {

class TCreateGedDialog final : public toolkit::TGedWindow {
 public:
  TCreateGedDialog();
  void setData(const CreateGedData& data);
  // The controls' values; for a split of all trees with the start and the name template forced.
  void getData(CreateGedData& data) const;
  // A split of all trees: getData forces "All Trees" and "Computer Generated", and the two
  // fields that hold them cannot be typed into.
  void setSplitAll();
  // Names the GEDCOM file the dialog is for, on its top row.
  void setGedFile(const std::string& gedPath);
  // Puts the focus on a field (None: the first control).
  void focusField(CreateGedField field);

 private:
  finalcut::FLabel* file_;
  finalcut::FLineEdit* xref_;
  finalcut::FButton* xrefHistory_;
  toolkit::TRadioCluster* direction_;
  toolkit::TRadioCluster* spouses_;
  finalcut::FLineEdit* fileName_;
  finalcut::FButton* fileNameHistory_;
  finalcut::FLineEdit* generations_;
  finalcut::FLineEdit* comments_;
  toolkit::TRadioCluster* living_;
  toolkit::TRadioCluster* details_;
  bool splitAll_{false};
};

// A new dialog with its controls (radio values All, All Spouses, Keep and Everything).
std::unique_ptr<TCreateGedDialog> makeCreateGedDialog();
// Runs the dialog (filled by the caller) until its values pass the record's checks and then
// the caller's check, which shows its own message and names the field at fault (None: go
// ahead). True with the values in data; false when the user cancels.
bool runCreateGedDialog(TCreateGedDialog& dialog, CreateGedData& data,
                        const std::function<CreateGedField(const CreateGedData&)>& check);

}  // namespace stirpex::app
