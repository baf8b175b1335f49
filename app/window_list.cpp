#include "app/window_list.h"

#include <final/final.h>

#include <algorithm>
#include <memory>

#include "toolkit/TGedWindow.h"
#include "toolkit/commands.h"
#include "toolkit/left_button.h"
#include "toolkit/screen_text.h"

using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

constexpr int kWidth = 50;
constexpr int kLeastRows = 3;  // rows of the list when few windows are open
constexpr int kMostRows = 12;

class TWindowList final : public TGedWindow {
 public:
  explicit TWindowList(const std::vector<finalcut::FDialog*>& windows) : TGedWindow{"Windows"}, windows_{windows} {
    helpCtx = hcWindowList;
    const int rows = std::clamp(static_cast<int>(windows_.size()), kLeastRows, kMostRows);
    // The list within the frame, below the title bar, with the frame's row below.
    placeWindow(this, GedRect{0, 0, kWidth, rows + 3});
    list_ = std::make_unique<TLeftButtonOnly<finalcut::FListBox>>(this);
    list_->ignorePadding();
    list_->setGeometry(finalcut::FPoint{1, 2}, finalcut::FSize{getWidth(), getHeight() - 1});
    for (finalcut::FDialog* window : windows_) list_->insert(finalcut::FString{windowListRow(window)});
    list_->addCallback("clicked", [this] {
      const size_t at = list_->currentItem();
      if (at >= 1 && at <= windows_.size()) chosen_ = windows_[at - 1];
      endModal(cmOK);
    });
    setHelpCtx(list_.get(), hcWindowList);
  }
  finalcut::FDialog* chosen() const { return chosen_; }

 private:
  std::vector<finalcut::FDialog*> windows_;
  std::unique_ptr<TLeftButtonOnly<finalcut::FListBox>> list_;
  finalcut::FDialog* chosen_{nullptr};
};

}  // namespace

std::vector<finalcut::FDialog*> openWindows() {
  std::vector<finalcut::FDialog*> windows;
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return windows;
  // The toolkit's list runs from the bottom window to the top one.
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (auto* dialog = dynamic_cast<finalcut::FDialog*>(*it); dialog && dialog->isShown() && !dialog->isModal())
      windows.push_back(dialog);
  return windows;
}

std::string windowListRow(finalcut::FDialog* window) {
  auto* own = dynamic_cast<TGedWindow*>(window);
  std::string title = (own ? own->title() : window->getText()).toString();
  if (own && own->number >= 1 && own->number <= 9) return std::to_string(own->number) + "  " + title;
  return "   " + title;
}

void runWindowList() {
  std::vector<finalcut::FDialog*> windows = openWindows();
  if (windows.empty()) return;
  finalcut::FDialog* chosen = nullptr;
  {
    TWindowList list{windows};
    if (list.execModal() == cmOK) chosen = list.chosen();
  }
  // The windows were listed while the list ran: none of them can have gone since.
  if (chosen) insertWindow(chosen);
}

}  // namespace stirpex::app
