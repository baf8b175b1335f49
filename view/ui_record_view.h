// The Record View dialog: a non-modal dialog beside the record windows whose
// labels and fields the grammar actions put in and take out again.
#pragma once

#include <final/final.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/TGedWindow.h"
#include "grammar/grammar_surface.h"

namespace stirpex::view {

// A static text in the colour of the dialog's scroll-bar controls instead of the label colour.
class TColorText final : public toolkit::TGedLabel {
 public:
  TColorText(const finalcut::FString& text, finalcut::FWidget* parent);
  void resetColors() override;
};

class TRecordViewDialog final : public toolkit::TGedWindow, public grammar::GrammarSurface {
 public:
  TRecordViewDialog();
  ~TRecordViewDialog() override;

  void addLabel(int left, int top, int right, int bottom, const std::string& text, bool colorText) override;
  void addField(int left, int top, int right, int bottom, const std::string& text, int maxLength) override;
  void clearFields() override;
  // Brings what was drawn to the terminal now, not at the toolkit's next update.
  void showNow() { forceTerminalUpdate(); }
  // Rows of the grammar below the dialog's inside are not shown (the desktop is short).
  int rowLimit() const override;
  // The labels' and fields' texts, in insertion order.
  std::vector<std::string> texts() const;
  // Called when the dialog is made shorter or taller, before it clears what it shows.
  std::function<void()> onResized;

 protected:
  // The dialog goes away only when the viewer closes it.
  void onClose(finalcut::FCloseEvent* ev) override;
  // Made shorter or taller: the record is laid out again for the rows it has now.
  void adjustSize() override;

 private:
  void adopt(std::unique_ptr<finalcut::FWidget> view);
  // The right edge of a grammar rectangle on this dialog's width.
  int stretched(int right) const;
  // The row limit and width the record is laid out for.
  std::pair<int, int> layoutKey() const;
  std::vector<std::unique_ptr<finalcut::FWidget>> views_;
  std::pair<int, int> laidOutFor_{0, 0};  // layoutKey() when the record was laid out
};

// A new Record View dialog on the desktop (39, 0)-(80, 23), without a close icon, help context 41.
std::unique_ptr<TRecordViewDialog> recordViewDialog();

}  // namespace stirpex::view
