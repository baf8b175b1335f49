#include "toolkit/TGedScroller.h"

#include <algorithm>

#include "toolkit/TGedDesktop.h"
#include "toolkit/screen_text.h"

namespace stirpex::toolkit {

using finalcut::FKey;
using finalcut::FPoint;
using ScrollType = finalcut::FScrollbar::ScrollType;

namespace {

// Milliseconds between two pieces of work().
constexpr int kWorkIntervalMs = 10;

}  // namespace

TGedScroller::TGedScroller(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar)
    : TLeftButtonOnly<finalcut::FWidget>{parent}, hBar_{hBar}, vBar_{vBar} {
  setFocusable();
  if (hBar_) hBar_->addCallback("change-value", [this] { barChanged(hBar_, false); });
  if (vBar_) vBar_->addCallback("change-value", [this] { barChanged(vBar_, true); });
}

void TGedScroller::setLimit(int columns, int lines) {
  limitX_ = std::max(columns, 0);
  limitY_ = std::max(lines, 0);
  // The extent changed: the view is drawn again even where the delta stays.
  if (moveTo(deltaX_, deltaY_)) scrolled();
  if (isShown()) redraw();
}

void TGedScroller::renumber(int shift, int lines) {
  limitY_ = std::max(lines, 0);
  moveTo(deltaX_, deltaY_ + shift);
}

void TGedScroller::scrollTo(int x, int y) {
  if (!moveTo(x, y)) return;
  scrolled();
  if (isShown()) redraw();
}

bool TGedScroller::moveTo(int x, int y) {
  x = std::clamp(x, 0, std::max(limitX_ - columns(), 0));
  y = std::clamp(y, 0, std::max(limitY_ - rows(), 0));
  const bool moved = x != deltaX_ || y != deltaY_;
  deltaX_ = x;
  deltaY_ = y;
  updateBars();
  return moved;
}

void TGedScroller::updateBars() {
  if (vBar_) {
    vBar_->setRange(0, std::max(limitY_ - rows(), 0));
    vBar_->setPageSize(std::max(limitY_, 1), rows());  // the document's extent, then the page's
    vBar_->setValue(deltaY_);
    if (vBar_->isShown()) vBar_->redraw();
  }
  if (hBar_) {
    hBar_->setRange(0, std::max(limitX_ - columns(), 0));
    hBar_->setPageSize(std::max(limitX_, 1), columns());
    hBar_->setValue(deltaX_);
    if (hBar_->isShown()) hBar_->redraw();
  }
}

void TGedScroller::setMarking(bool on) {
  marking_ = on;
  if (isShown()) redraw();
}

void TGedScroller::markLine(int index) {
  mark_ = std::clamp(index, 0, std::max(limitY_ - 1, 0));
  int y = deltaY_;
  if (mark_ < y) y = mark_;
  if (mark_ >= y + rows()) y = mark_ - rows() + 1;
  if (moveTo(deltaX_, y)) scrolled();
  if (isShown()) redraw();
}

// Every row is written whole, blanks included, so nothing of an earlier drawing stays.
void TGedScroller::draw() {
  const auto& theme = getColorTheme();
  for (int row = 0; row < rows(); ++row) {
    if (marking_ && deltaY_ + row == mark_)
      setColor(theme->current_element_focus_fg, theme->current_element_focus_bg);
    else
      setColor(theme->dialog_fg, theme->dialog_bg);
    std::string text;
    const auto index = static_cast<uint32_t>(deltaY_ + row);
    if (hasLine(index)) text = lineText(index);
    print() << FPoint{1, row + 1} << screenColumns(text, deltaX_, columns());
  }
}

// FINAL CUT 0.8.0's scroll bars report an arrow, a page click or a wheel turn without
// moving themselves: the scroller works out the new position and sets the bar.
int scrollBarTarget(const finalcut::FScrollbar* bar, int value, int page) {
  switch (bar->getScrollType()) {
    case ScrollType::Jump: return bar->getValue();
    case ScrollType::StepBackward: return value - 1;
    case ScrollType::StepForward: return value + 1;
    case ScrollType::PageBackward: return value - page;
    case ScrollType::PageForward: return value + page;
    case ScrollType::WheelUp: return value - GED_WHEEL_LINES;
    case ScrollType::WheelDown: return value + GED_WHEEL_LINES;
    default: return value;
  }
}

void TGedScroller::barChanged(finalcut::FScrollbar* bar, bool vertical) {
  const int value = scrollBarTarget(bar, vertical ? deltaY_ : deltaX_, vertical ? rows() : columns());
  if (vertical)
    scrollTo(deltaX_, value);
  else
    scrollTo(value, deltaY_);
}

void TGedScroller::onKeyPress(finalcut::FKeyEvent* ev) {
  const int page = std::max(rows() - 1, 1);
  if (marking_) {
    // The page moves as without a mark, and the mark with it (on the same row of the view);
    // where the page can move no further the mark moves within it.
    int step = 0;
    switch (ev->key()) {
      case FKey::Up: step = -1; break;
      case FKey::Down: step = 1; break;
      case FKey::Page_up: step = -page; break;
      case FKey::Page_down: step = page; break;
      case FKey::Home:
      case FKey::Ctrl_home:
      case FKey::Ctrl_page_up: step = -mark_; break;
      case FKey::End:
      case FKey::Ctrl_end:
      case FKey::Ctrl_page_down: step = toLastLine() - mark_; break;
      case FKey::Enter:
      case FKey::Return:
        ev->accept();
        if (mark_ >= 0 && hasLine(static_cast<uint32_t>(mark_))) choose(static_cast<uint32_t>(mark_));
        return;
      default: break;
    }
    if (step != 0) {
      ev->accept();
      if (moveTo(deltaX_, deltaY_ + step)) scrolled();  // markLine draws it once
      markLine(mark_ + step);
      return;
    }
  }
  int x = deltaX_;
  int y = deltaY_;
  switch (ev->key()) {
    case FKey::Up: --y; break;
    case FKey::Down: ++y; break;
    case FKey::Left: --x; break;
    case FKey::Right: ++x; break;
    case FKey::Page_up: y -= page; break;
    case FKey::Page_down: y += page; break;
    case FKey::Home: x = 0, y = 0; break;
    case FKey::End: x = 0, y = toLastLine(); break;
    case FKey::Ctrl_home:
    case FKey::Ctrl_page_up: y = 0; break;
    case FKey::Ctrl_end:
    case FKey::Ctrl_page_down: y = toLastLine(); break;
    case FKey::Shift_home: x = 0; break;
    case FKey::Shift_end: x = limitX_; break;
    default: return;  // left to the window
  }
  ev->accept();
  scrollTo(x, y);
}

int TGedScroller::toLastLine() {
  const int last = lastLine();
  if (last != limitY_) setLimit(limitX_, last);
  return limitY_;
}

void TGedScroller::startWork() {
  if (workTimer_ == 0) workTimer_ = addTimer(kWorkIntervalMs);
}

void TGedScroller::onTimer(finalcut::FTimerEvent*) {
  if (workTimer_ != 0 && !work()) {
    delTimer(workTimer_);
    workTimer_ = 0;
  }
}

void TGedScroller::onWheel(finalcut::FWheelEvent* ev) {
  if (ev->getWheel() == finalcut::MouseWheel::Up)
    scrollTo(deltaX_, deltaY_ - GED_WHEEL_LINES);
  else if (ev->getWheel() == finalcut::MouseWheel::Down)
    scrollTo(deltaX_, deltaY_ + GED_WHEEL_LINES);
}

void TGedScroller::onMouseDown(finalcut::FMouseEvent* ev) {
  if (!hasFocus()) setFocus();
  if (!marking_ || ev->getButton() != finalcut::MouseButton::Left) return;
  const int index = deltaY_ + ev->getY() - 1;
  if (index < 0 || !hasLine(static_cast<uint32_t>(index))) return;
  markLine(index);
  choose(static_cast<uint32_t>(index));
}

void TGedScroller::choose(uint32_t index) {
  if (TGedDesktop* desk = desktop())
    desk->guard([this, index] { lineChosen(index); });
  else
    lineChosen(index);
}

// A new size keeps the delta within the limit; the toolkit draws the resized window itself.
void TGedScroller::adjustSize() {
  finalcut::FWidget::adjustSize();
  scrollTo(deltaX_, deltaY_);
}

}  // namespace stirpex::toolkit
