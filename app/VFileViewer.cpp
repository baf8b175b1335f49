#include "app/VFileViewer.h"

#include "core/charset.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"

using finalcut::FSize;

int nextFileWindowNumber = 0;

VFileViewer::VFileViewer(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
                         const char* fileName)
    : TGedScroller{parent, hBar, vBar},
      fileName_{fileName},
      charset_{currentGedFile ? currentGedFile->charset() : GedCharset::Undeclared} {
  lines_ = std::make_unique<VFileLines>(200, fileName_.c_str(), 1000, 0);
  valid_ = lines_->valid();
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->count(true)));
}

void VFileViewer::onShow(finalcut::FShowEvent* ev) {
  TGedScroller::onShow(ev);
  setLimit(VFileLines::kWidth, static_cast<int>(lines_->count(true)));
}

uint32_t VFileViewer::lineCount() { return lines_->count(true); }

std::string VFileViewer::lineText(uint32_t index) {
  const std::string& raw = lines_->at(index);
  return charset_decode(raw.data(), raw.size(), charset_);
}

VFileWindow::VFileWindow(const char* fileName) : TGedWindow{finalcut::FString{fileName}} {
  number = nextFileWindowNumber++;
  helpCtx = hcNoContext;
  setResizeable();
  gedPlace(this, GedRect{0, 0, gedDesktopWidth(), gedDesktopHeight()}, 0);
  auto* v = standardScrollBar(finalcut::Orientation::Vertical);
  auto* h = standardScrollBar(finalcut::Orientation::Horizontal);
  viewer_ = std::make_unique<VFileViewer>(this, h, v, fileName);
  viewer_->setGeometry(interior().getPos(), interior().getSize());
}

void VFileWindow::adjustSize() {
  TGedWindow::adjustSize();
  if (viewer_) viewer_->setGeometry(interior().getPos(), interior().getSize());
}

void gedGrowTo(finalcut::FWidget* window, int columns, int rows) {
  window->setSize(FSize{static_cast<size_t>(columns), static_cast<size_t>(rows)});
}
