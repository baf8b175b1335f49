#include "app/VFileViewer.h"

#include "core/charset.h"
#include "toolkit/commands.h"

using finalcut::FPoint;
using finalcut::FSize;

int nextFileWindowNumber = 0;

VFileViewer::VFileViewer(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
                         const char* fileName)
    : TGedScroller{parent, hBar, vBar}, fileName_{fileName} {
  lines_ = std::make_unique<VFileLines>(200, 30, fileName_.c_str(), 1000, 0);
  valid_ = lines_->valid();
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->count(true)));
}

void VFileViewer::onShow(finalcut::FShowEvent* ev) {
  TGedScroller::onShow(ev);
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->count(true)));
}

void VFileViewer::draw() {
  const auto& wc = getColorTheme();
  setColor(wc->dialog_fg, wc->dialog_bg);
  const int width = static_cast<int>(getWidth());
  const uint32_t total = lines_->count(true);
  for (int r = 0; r < static_cast<int>(getHeight()); ++r) {
    std::string shown;
    const uint32_t index = static_cast<uint32_t>(deltaY() + r);
    if (index < total) {
      const std::string& raw = lines_->at(index);
      std::string text = charset_utf8_or_latin1(raw.data(), raw.size());
      shown = charset_utf8_slice(text, static_cast<size_t>(deltaX()), static_cast<size_t>(width));
    }
    size_t used = charset_utf8_length(shown);
    if (used < static_cast<size_t>(width)) shown.append(static_cast<size_t>(width) - used, ' ');
    print() << FPoint{1, r + 1} << finalcut::FString{shown};
  }
}

VFileWindow::VFileWindow(const char* fileName) : TGedWindow{finalcut::FString{fileName}} {
  number = nextFileWindowNumber++;
  helpCtx = hcNoContext;
  setResizeable();
  gedPlace(this, GedRect{0, 0, gedDesktopWidth(), gedDesktopHeight()}, 0);
  auto* v = standardScrollBar(finalcut::Orientation::Vertical);
  auto* h = standardScrollBar(finalcut::Orientation::Horizontal);
  viewer_ = new VFileViewer{this, h, v, fileName};
  viewer_->setGeometry(interior().getPos(), interior().getSize());
}

void VFileWindow::adjustSize() {
  TGedWindow::adjustSize();
  if (viewer_) viewer_->setGeometry(interior().getPos(), interior().getSize());
}

void gedGrowTo(finalcut::FWidget* window, int columns, int rows) {
  window->setSize(FSize{static_cast<size_t>(columns), static_cast<size_t>(rows)});
}
