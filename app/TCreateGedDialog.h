// The "Create GEDCOM file" dialog: the start individual, the relatives to
// follow, the new file's name and the number of generations of one split.
//   std::unique_ptr<TCreateGedDialog> d = makeCreateGedDialog();
//   d->setData(data); if (d->execModal() != cmCancel) { d->getData(data);
//   if (validateCreateGedDialog(data, *d)) ...split... }
#pragma once

#include "app/dialog_records.h"

#include <memory>
#include "toolkit/TGedWindow.h"

class TRadioCluster;

class TCreateGedDialog final : public TGedWindow {
 public:
  TCreateGedDialog();
  void setData(const CreateGedData& data);
  void getData(CreateGedData& data) const;

 private:
  finalcut::FLineEdit* xref_;
  TRadioCluster* direction_;
  TRadioCluster* spouses_;
  finalcut::FLineEdit* fileName_;
  finalcut::FLineEdit* generations_;
  finalcut::FLineEdit* comments_;
  TRadioCluster* living_;
};

// A new dialog with its controls (radio values All, All Spouses and Keep).
std::unique_ptr<TCreateGedDialog> makeCreateGedDialog();
// True once data may be used: while a check fails, its warnings are shown and the
// dialog runs again; false when the user cancels it.
bool validateCreateGedDialog(CreateGedData& data, TCreateGedDialog& dialog);
