#include "view/ui_record_view.h"

#include <algorithm>

#include "grammar/grammar_surface.h"
#include "toolkit/commands.h"
#include "toolkit/screen_text.h"

using namespace stirpex::grammar;
using namespace stirpex::toolkit;

namespace stirpex::view {

namespace {

// Where the Record View stands on the desktop.
constexpr GedRect kRecordViewRect{39, 0, 80, 23};

}  // namespace

TColorText::TColorText(const finalcut::FString& text, finalcut::FWidget* parent)
    : TGedLabel{text, parent} {
  resetColors();
}

void TColorText::resetColors() {
  finalcut::FLabel::resetColors();
  const auto& theme = getColorTheme();
  setForegroundColor(theme->scrollbar_fg);
  setBackgroundColor(theme->scrollbar_bg);
}

TRecordViewDialog::TRecordViewDialog() : TGedWindow{"Record View"} {
  helpCtx = hcRecordView;
  setResizeable(false);
  placeWindow(this, scaled(kRecordViewRect), 0);
  laidOutFor_ = layoutKey();
}

TRecordViewDialog::~TRecordViewDialog() { views_.clear(); }

void TRecordViewDialog::onClose(finalcut::FCloseEvent* ev) { ev->ignore(); }

int TRecordViewDialog::rowLimit() const {
  // Grammar row r stands on row r of the inside, which begins below the title bar and frame.
  return std::min(RECORD_VIEW_HEIGHT, static_cast<int>(getClientHeight()) + 1);
}

int TRecordViewDialog::stretched(int right) const {
  // The grammar lays the view out 41 columns wide; what reaches its right edge takes the width
  // the dialog has on a larger screen, so that values are not cut where the classic view ends.
  const int width = static_cast<int>(getWidth());
  return right >= RECORD_VIEW_WIDTH - 1 && width > RECORD_VIEW_WIDTH ? right + width - RECORD_VIEW_WIDTH : right;
}

std::pair<int, int> TRecordViewDialog::layoutKey() const { return {rowLimit(), static_cast<int>(getWidth())}; }

void TRecordViewDialog::adjustSize() {
  TGedWindow::adjustSize();
  if (laidOutFor_ == layoutKey()) return;
  laidOutFor_ = layoutKey();
  // The next drawing of a record window renders its top record again.
  if (onResized) onResized();
  clearFields();
}

void TRecordViewDialog::adopt(std::unique_ptr<finalcut::FWidget> view) {
  if (isShown()) view->show();
  views_.push_back(std::move(view));
}

void TRecordViewDialog::addLabel(int left, int top, int right, int bottom, const std::string& text,
                                 bool colorText) {
  right = stretched(right);
  int width = right - left;
  if (width <= 0 || bottom <= top) return;
  std::vector<std::string> lines = grammar::wrapText(text, width, bottom - top);
  // A static text covers its whole rectangle, one label per row; only what lies on the dialog is made.
  int firstCol = std::max(left, 0), lastCol = std::min(right, std::max(RECORD_VIEW_WIDTH, static_cast<int>(getWidth())));
  int firstRow = std::max(top, 0), lastRow = std::min(bottom, rowLimit());
  for (int row = firstRow; row < lastRow && firstCol < lastCol; ++row) {
    size_t k = static_cast<size_t>(row - top);
    std::string line = k < lines.size() ? lines[k] : "";
    // Cut by display columns and padded with blanks, so the view hides what lies beneath it.
    finalcut::FString shown = screenColumns(line, firstCol - left, lastCol - firstCol);
    shown = shown.replace(L"&", L"&&");  // shown as given: "&" would mark a hot key
    std::unique_ptr<finalcut::FWidget> view;
    if (colorText)
      view = std::make_unique<TColorText>(shown, this);
    else
      view = std::make_unique<TGedLabel>(shown, this);
    placeChild(view.get(), GedRect{firstCol, row, lastCol, row + 1});
    adopt(std::move(view));
  }
}

void TRecordViewDialog::addField(int left, int top, int right, int bottom, const std::string& text,
                                 int maxLength) {
  right = stretched(right);
  if (right <= left || bottom <= top || top < 0 || top >= rowLimit()) return;
  left = std::max(left, 0);
  right = std::min(right, std::max(RECORD_VIEW_WIDTH, static_cast<int>(getWidth())));
  if (right <= left) return;
  auto view = std::make_unique<TGedLineEdit>(this);
  view->unsetShadow();
  view->setReadOnly();  // it shows the record; typing there would change nothing
  view->setMaxLength(static_cast<size_t>(std::max(maxLength, 1)));
  view->setText(screenText(text));
  placeChild(view.get(), GedRect{left, top, right, top + 1});
  adopt(std::move(view));
}

void TRecordViewDialog::clearFields() {
  // Neither the focus nor the one the dialog gets back when it is active again may stay on a
  // view that is about to go (FINAL CUT 0.8.0 would use the dangling one then).
  auto going = [this](const finalcut::FWidget* w) {
    return std::any_of(views_.begin(), views_.end(), [w](const auto& view) { return view.get() == w; });
  };
  if (going(finalcut::FWidget::getFocusWidget())) setFocus();
  if (going(getWindowFocusWidget())) setWindowFocusWidget(nullptr);
  views_.clear();
  if (isShown()) redraw();
}

std::vector<std::string> TRecordViewDialog::texts() const {
  std::vector<std::string> out;
  for (const auto& view : views_) {
    if (auto* label = dynamic_cast<finalcut::FLabel*>(view.get()))
      out.push_back(label->getText().toString());
    else if (auto* field = dynamic_cast<finalcut::FLineEdit*>(view.get()))
      out.push_back(field->getText().toString());
  }
  return out;
}

std::unique_ptr<TRecordViewDialog> recordViewDialog() { return std::make_unique<TRecordViewDialog>(); }

}  // namespace stirpex::view
