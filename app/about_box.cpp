/*
 * Lays fixed lines of text out as labels in a desktop window and keeps at most one pointer to it,
 * shown_. showAboutBox takes the box from there, makes another when there is none or it is not
 * shown, and passes it to insertWindow in both cases.
 */
#include "app/about_box.h"

#include "toolkit/TGedWindow.h"
#include "toolkit/left_button.h"

using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

struct AboutLine {
  // Columns and rows inside the window, right and bottom ends excluded: {41, 1, 52, 2} is one row
  // of 11 columns, just what "Version 2.1" takes.
  GedRect rect;
  const char* text;
};

constexpr AboutLine kLines[] = {
    {{28, 1, 40, 2}, "Stirpex"},
    {{41, 1, 52, 2}, "Version 2.1"},
    {{26, 3, 53, 4}, "GEDCOM File Viewer & Pruner"},
    {{3, 9, 73, 10}, "Most genealogy databases create & read GEDCOM files. Stirpex will"},
    {{3, 10, 58, 11}, "show you the number of trees you have in your genealogy"},
    {{3, 11, 72, 12}, "database.  Use your mouse to click on the tree and save it off to its"},
    {{3, 12, 72, 13}, "own GEDCOM file.  Stirpex also allows you to view the records in"},
    {{3, 13, 70, 14}, "your genealogy database.  You can optionally change what fields you"},
    {{3, 14, 55, 15}, "view. This powerful tool is a must for genealogists."},
    {{3, 17, 73, 18}, "Free software for genealogists: Stirpex ships with its sources."},
    {{3, 19, 73, 20}, "Press F3 to open a GEDCOM file, F1 for help, Alt-X to leave."},
};

// The About box; showing it again brings the one on the desktop to the front.
class TAboutBox final : public TGedWindow {
 public:
  TAboutBox() : TGedWindow{"About"} {
    shown_ = this;
    placeWindow(this, GedRect{0, 0, 78, 22});
    for (const AboutLine& line : kLines) {
      // The window is the label's parent and deletes it with itself, so no pointer is kept.
      auto* label = new TGedLabel{literalText(line.text), this};
      placeChild(label, line.rect);
    }
  }
  // Without this, showAboutBox would call isShown on a deleted window.
  ~TAboutBox() override { shown_ = nullptr; }
  static TAboutBox* shown() { return shown_; }

 private:
  static TAboutBox* shown_;
};

TAboutBox* TAboutBox::shown_ = nullptr;

}  // namespace

void showAboutBox() {
  TAboutBox* box = TAboutBox::shown();
  if (!box || !box->isShown()) box = new TAboutBox;
  insertWindow(box);
}

}  // namespace stirpex::app
