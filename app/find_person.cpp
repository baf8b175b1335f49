/*
 * Asks for part of a name, looks it up in the open file's index of people and shows the matches in
 * one list window, which later searches reuse. runFindPersonCommand drives this: its dialog comes
 * back until a search finds somebody or the user cancels, and the places found then go to
 * TPersonListWindow with a shared pointer to the index. Rows hold only places, and their text is
 * read from the index when a line is asked for. Open windows stand in a static list that their
 * constructor and destructor keep up to date.
 */
#include "app/find_person.h"

#include <algorithm>

#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/file_commands.h"
#include "core/charset.h"
#include "toolkit/commands.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/message_box.h"
#include "trees/person_index.h"

using namespace stirpex::core;
using namespace stirpex::trees;
using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

// Columns of a row: xref, then name; the years take what follows.
constexpr size_t kXrefColumns = 10;
// With the 10 columns before it, this puts the years at column 54, counted from 0.
constexpr size_t kNameColumns = 44;
// History list of the dialog's text.
constexpr int kFindHistory = 68;
constexpr int kFindTextMax = 80;

// The lists of people open now: they read the list of the file open now.
std::vector<TPersonListWindow*>& personLists() {
  static std::vector<TPersonListWindow*> windows;
  return windows;
}

// The text padded with blanks to columns (cut to columns - 1 and a blank when longer).
std::string column(const std::string& text, size_t columns) {
  // Width is counted in characters, not bytes, so accented names still line up. In 10 columns a
  // text of 9 characters gets one blank, and one of 10 is cut to 9 and a blank, so two columns
  // never touch. columns must be at least 1.
  size_t width = utf8Length(text);
  if (width >= columns) return utf8Slice(text, 0, columns - 1) + " ";
  return text + std::string(columns - width, ' ');
}

class TFindDialog final : public TGedWindow {
 public:
  TFindDialog() : TGedWindow{FIND_DIALOG_TITLE} {
    placeWindow(this, GedRect{15, 6, 65, 14}, 1);  // the title bar takes a row of its own
    text_ = makeInputLine(this, GedRect{3, 3, 44, 4}, kFindTextMax, hcFindText);
    makeHistory(this, text_, GedRect{44, 3, 47, 4}, kFindHistory);
    makeLabel(this, GedRect{3, 2, 30, 3}, "~N~ame contains:", text_);
    makeButton(this, GedRect{12, 5, 20, 7}, "O~K~", cmOK, true);
    makeButton(this, GedRect{26, 5, 38, 7}, "~C~ancel", cmCancel, false);
    helpCtx = hcFindText;
    text_->setFocus();
  }
  std::string text() const { return lineEditText(text_); }

 private:
  finalcut::FLineEdit* text_;
};

}  // namespace

std::string personRow(const std::string& xref, const std::string& name, const std::string& birth,
                      const std::string& death) {
  std::string years;
  // Four blanks stand for a missing birth year, which keeps the death year in its column; a
  // missing death year leaves "1850 - ".
  if (!birth.empty() || !death.empty()) years = (birth.empty() ? "    " : birth) + " - " + death;
  return column(xref, kXrefColumns) + column(name, kNameColumns) + years;
}

TPersonList::TPersonList(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
                         std::shared_ptr<const PersonIndex> people, std::vector<uint64_t> places)
    : TGedScroller{parent, hBar, vBar}, people_{std::move(people)}, places_{std::move(places)} {
  setLimit(VFileLines::kWidth, static_cast<int>(places_.size()));
  setMarking(true);
}

// index must be below places_.size(), the bound hasLine gives. A record the index cannot deliver
// shows as an empty row.
std::string TPersonList::lineText(uint32_t index) {
  PersonRecord p;
  if (!people_->at(places_[index], &p)) return "";
  return personRow(p.field[PERSON_XREF], p.field[PERSON_NAME], p.field[PERSON_BIRTH], p.field[PERSON_DEATH]);
}

std::string TPersonList::markedXref() {
  PersonRecord p;
  // The test for an empty list comes first, since there is then no place for the marked line to
  // pick.
  if (places_.empty() || !people_->at(places_[static_cast<size_t>(markedLine())], &p)) return "";
  return p.field[PERSON_XREF];
}

// The argument is not used: the person comes from the marked row, so the mark must already be on
// the chosen line.
void TPersonList::lineChosen(uint32_t) {
  std::string xref = markedXref();
  if (!xref.empty() && application()) application()->openRecord(xref);
}

std::string personListTitle(const std::string& text, size_t found) {
  return std::string(FIND_DIALOG_TITLE) + ": " + text + " (" + std::to_string(found) + " found)";
}

TPersonListWindow::TPersonListWindow(const std::string& text, std::shared_ptr<const PersonIndex> people,
                                     std::vector<uint64_t> places)
    : TGedWindow{finalcut::FString{}} {
  number = nextFileWindowNumber++;
  helpCtx = hcPersonList;
  setResizeable();
  placeWindow(this, scaled(GedRect{2, 1, 78, 19}), 0);
  // Made before showFound runs, because placeInterior sets the geometry of the heading as well as
  // of the list.
  heading_ = std::make_unique<TGedLabel>(literalText(personRow("XREF", "NAME", "BORN", "DIED").c_str()), this);
  personLists().push_back(this);
  showFound(text, std::move(people), std::move(places));
}

void TPersonListWindow::showFound(const std::string& text, std::shared_ptr<const PersonIndex> people,
                                  std::vector<uint64_t> places) {
  // The count is read here, before places is moved into the new list.
  setText(finalcut::FString{personListTitle(text, places.size())});
  // The bars go with the list they scroll: a new list starts at its top with bars of its own.
  list_.reset();
  auto* v = standardScrollBar(finalcut::Orientation::Vertical);
  auto* h = standardScrollBar(finalcut::Orientation::Horizontal);
  list_ = std::make_unique<TPersonList>(this, h, v, std::move(people), std::move(places));
  setHelpCtx(list_.get(), hcPersonList);
  placeInterior();
  // When the constructor calls this, the window is not shown yet, and its controls appear with it
  // later.
  if (!isShown()) return;
  // Controls made after their window was shown are shown by hand.
  for (finalcut::FWidget* w : {static_cast<finalcut::FWidget*>(v), static_cast<finalcut::FWidget*>(h),
                               static_cast<finalcut::FWidget*>(list_.get())})
    w->show();
  redraw();
}

TPersonListWindow::~TPersonListWindow() {
  auto& windows = personLists();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void closePersonLists() {
  // Each window takes itself out of the list as it goes.
  while (!personLists().empty()) delete personLists().back();
}

// The heading takes the first inner row and the list the rest: 17 rows inside leave 16 for the
// list. The list keeps one row even when nothing is left for it.
void TPersonListWindow::placeInterior() {
  finalcut::FRect inside = interior();
  heading_->setGeometry(inside.getPos(), finalcut::FSize{inside.getWidth(), 1});
  list_->setGeometry(inside.getPos() + finalcut::FPoint{0, 1},
                     finalcut::FSize{inside.getWidth(), inside.getHeight() > 1 ? inside.getHeight() - 1 : 1});
}

void TPersonListWindow::adjustSize() {
  TGedWindow::adjustSize();
  // A size change can come while the constructor is still placing the window, before there is a
  // list. Once list_ is set, heading_ is too.
  if (list_) placeInterior();
}

bool TPersonListWindow::handleCommand(int command) {
  if (command != cmSplitGed) return false;
  runSplitGedCommand(list_->markedXref());
  return true;
}

void runFindPersonCommand() {
  TGedApp* app = application();
  if (!app) return;
  if (!app->gedFile) {
    messageBox(FIND_NO_FILE, mfOKButton);
    return;
  }
  // Declared outside the block so that the dialog is destroyed before the list window comes to the
  // front.
  std::string text;
  std::shared_ptr<const PersonIndex> people;
  std::vector<uint64_t> places;
  {
    // A text that finds nobody brings the dialog back with it, to be mended.
    TFindDialog dialog;
    while (places.empty()) {
      // Cancelling leaves a list from an earlier search as it was.
      if (dialog.execModal() == cmCancel) return;
      text = dialog.text();
      people = app->findPeople(text);
      if (!people || !people->ok()) {
        messageBox(FIND_NO_FILE, mfOKButton);
        return;
      }
      // findPeople may return the list made for an earlier, shorter text, which can hold people
      // who do not match this one, so the text is searched for again.
      people->find(text, [&](uint64_t place, const PersonRecord&) { places.push_back(place); });
      if (places.empty()) messageBox(FIND_NONE, mfOKButton);
    }
  }
  TPersonListWindow* window = personLists().empty() ? nullptr : personLists().front();
  if (window)
    window->showFound(text, std::move(people), std::move(places));
  else
    window = new TPersonListWindow{text, std::move(people), std::move(places)};
  insertWindow(window);
  // The list is asked for only now, because showFound replaces it and an earlier pointer would
  // dangle.
  focusOn(window->list());
}

}  // namespace stirpex::app
