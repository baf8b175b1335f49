/*
 * Runs the window that draws one person's ancestors as boxes, with spouses, children and the
 * selected person in rows below. The command takes a person from the front window, makes or reuses
 * the window and has its view read a chart from the open file. From then on keys and clicks change
 * a selection, a row and an index into the matching list of people, and opening records and
 * splitting start from it. Whenever the chart is read again the selection has to be reset or
 * checked, because its index belongs to the lists just replaced.
 */
#include "app/pedigree_window.h"

#include <algorithm>

#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/file_commands.h"
#include "app/find_person.h"
#include "index/ged_file.h"
#include "toolkit/TGedDesktop.h"
#include "toolkit/commands.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/message_box.h"
#include "toolkit/screen_text.h"
#include "view/ui_record_view.h"
#include "view/ui_record_viewer.h"
#include "view/ui_record_window.h"

using namespace stirpex::toolkit;
using namespace stirpex::trees;

namespace stirpex::app {

using finalcut::FKey;
using finalcut::FPoint;

namespace {

// Rows below the chart: spouses, children, the selected person.
constexpr int kRowsBelow = 3;
constexpr char kSpousesLabel[] = "Spouses:  ";
constexpr char kChildrenLabel[] = "Children: ";
constexpr char kSelectedLabel[] = "Selected: ";
constexpr char kNoOne[] = "-";
// The keys of the chart, at the end of the selected person's row where there is room.
constexpr char kKeysHint[] = "Space chart  Enter record  Bksp back";

// The Pedigree windows open now (one at most): they read the file open now.
std::vector<TPedigreeWindow*>& pedigreeWindows() {
  // The pointers do not own. A window enters in its constructor and leaves in its destructor, so
  // the list names windows that still exist.
  static std::vector<TPedigreeWindow*> windows;
  return windows;
}

// True when the locale cannot show the chart's box-drawing characters.
bool asciiLines() { return !screenShows(U'─') || !screenShows(U'╔'); }

const PedigreePerson kUnknown{};

}  // namespace

// ---- TPedigreeView -------------------------------------------------------

TPedigreeView::TPedigreeView(finalcut::FWidget* parent, const index::GedFile& document)
    : TLeftButtonOnly<finalcut::FWidget>{parent}, document_{document} {
  // root() reads boxes[0] without a test, so the chart has one box from the start, before a person
  // has been charted.
  chart_.boxes.resize(1);
}

// Of 20 rows the chart gets 17. In a very low window it still gets one, and draw leaves out the
// lower rows that no longer fit.
int TPedigreeView::chartRows() const { return std::max(static_cast<int>(getHeight()) - kRowsBelow, 1); }

// Worked out from the present size on each call, so the view needs its geometry before a chart is
// read: the generations read depend on it.
ChartFit TPedigreeView::fit() const { return fitPedigree(static_cast<int>(getWidth()), chartRows()); }

// Replaces the chart but leaves selection_ and history_ alone; reroot, back and adjustSize see to
// the selection after the call.
void TPedigreeView::load(const std::string& xref) {
  arena_.reset();
  chart_ = pedigreeChart(document_, arena_, xref, fit().generations, programReporter());
}

bool TPedigreeView::chart(const std::string& xref) {
  arena_.reset();
  PedigreeChart chart = pedigreeChart(document_, arena_, xref, fit().generations, programReporter());
  if (!chart.boxes[0].known()) return false;
  chart_ = std::move(chart);
  history_.clear();
  selection_ = {};
  if (isShown()) redraw();
  return true;
}

const PedigreePerson* TPedigreeView::selectedPerson() const {
  const auto& people = selection_.row == PedigreeRow::Spouses    ? chart_.spouses
                       : selection_.row == PedigreeRow::Children ? chart_.children
                                                                 : chart_.boxes;
  const auto i = static_cast<size_t>(selection_.index);
  return i < people.size() ? &people[i] : nullptr;
}

std::string TPedigreeView::selectedXref() const {
  const PedigreePerson* p = selectedPerson();
  return p ? p->xref : std::string();
}

void TPedigreeView::adjustSize() {
  finalcut::FWidget::adjustSize();
  if (!root().known() || fit().generations == chart_.generations) return;
  // A box beyond the generations shown now gives the selection back to the person charted.
  desktop()->guard([this] { load(root().xref); });
  // With the selection on box 9 and the new chart down to boxes 0 to 6, index 9 is past the end
  // and the selection returns to box 0.
  if (selection_.row == PedigreeRow::Chart && static_cast<size_t>(selection_.index) >= chart_.boxes.size())
    selection_ = {};
}

bool TPedigreeView::moveInChart(FKey key) {
  const auto k = static_cast<size_t>(selection_.index);
  // The parents of a box in the last generation have indexes past the end of boxes, so the size
  // test has to come before the access.
  const auto known = [this](size_t i) { return i < chart_.boxes.size() && chart_.boxes[i].known(); };
  const auto below = [this](PedigreeRow row) {
    const bool spouses = row != PedigreeRow::Children && !chart_.spouses.empty();
    if (!spouses && chart_.children.empty()) return false;
    selection_ = {spouses ? PedigreeRow::Spouses : PedigreeRow::Children, 0};
    return true;
  };
  switch (key) {
    case FKey::Right:
      // The father is tried first and the mother taken when he is unknown, so Right moves wherever
      // the chart knows at least one parent.
      for (size_t parent : {pedigreeFather(k), pedigreeMother(k)})
        if (known(parent)) {
          selection_.index = static_cast<int>(parent);
          return true;
        }
      return false;
    case FKey::Left:
      if (k == 0) return below(PedigreeRow::Spouses);
      selection_.index = static_cast<int>(pedigreeChild(k));
      return true;
    case FKey::Up:
    case FKey::Down: {
      // The next known box above or below in the same generation; below the lowest, the people
      // below the chart.
      const size_t first = (size_t{1} << pedigreeGeneration(k)) - 1, last = 2 * first;
      // first and last bound the generation: generation 2 has first 3 and last 6, so from box 4
      // Down tries 5 and then 6, while Up tries 3 and stops. Without the bounds the walk would run
      // into the boxes of another column.
      const bool up = key == FKey::Up;
      for (size_t i = k; up ? i > first : i < last;) {
        i = up ? i - 1 : i + 1;
        if (known(i)) {
          selection_.index = static_cast<int>(i);
          return true;
        }
      }
      return !up && below(PedigreeRow::Spouses);
    }
    default: return false;
  }
}

bool TPedigreeView::move(FKey key) {
  if (selection_.row == PedigreeRow::Chart) return moveInChart(key);
  const bool spouses = selection_.row == PedigreeRow::Spouses;
  const int count = static_cast<int>((spouses ? chart_.spouses : chart_.children).size());
  switch (key) {
    case FKey::Left:
    case FKey::Right: {
      const int to = selection_.index + (key == FKey::Left ? -1 : 1);
      if (to < 0 || to >= count) return false;
      selection_.index = to;
      return true;
    }
    case FKey::Up:
      selection_ = spouses || chart_.spouses.empty() ? PedigreeSelection{}
                                                     : PedigreeSelection{PedigreeRow::Spouses, 0};
      return true;
    case FKey::Down:
      if (!spouses || chart_.children.empty()) return false;
      selection_ = {PedigreeRow::Children, 0};
      return true;
    default: return false;
  }
}

void TPedigreeView::reroot() {
  const std::string xref = selectedXref();
  // An empty box cannot be charted, and charting the root again would only add a step to the
  // history that changes nothing when taken back.
  if (xref.empty() || xref == root().xref) return;
  history_.push_back(root().xref);
  load(xref);
  selection_ = {};
}

void TPedigreeView::back() {
  if (history_.empty()) return;
  const std::string left = root().xref;
  load(history_.back());
  // Removed only now, because load was given a reference to this entry and not a copy of it.
  history_.pop_back();
  // The person just left is selected where the chart shows them.
  selection_ = {};
  // The chart is searched first, then spouses, then children, and the first match wins: a person
  // found both in a box and among the children is selected in the box. Without a match the
  // selection stays on the person charted.
  for (auto [row, people] : {std::pair{PedigreeRow::Chart, &chart_.boxes}, std::pair{PedigreeRow::Spouses, &chart_.spouses},
                             std::pair{PedigreeRow::Children, &chart_.children}}) {
    auto it = std::find_if(people->begin(), people->end(), [&](const PedigreePerson& p) { return p.xref == left; });
    if (it != people->end()) {
      selection_ = {row, static_cast<int>(it - people->begin())};
      break;
    }
  }
}

void TPedigreeView::openSelected() {
  const std::string xref = selectedXref();
  TGedApp* app = application();
  if (xref.empty() || !app) return;
  // The chart covers the Record View: it comes forward with the new record window.
  view::TRecordViewDialog* shown = app->recordView ? app->recordView->recordView() : nullptr;
  if (shown && shown->raiseWindow()) shown->redraw();
  app->openRecord(xref);
}

void TPedigreeView::onKeyPress(finalcut::FKeyEvent* ev) {
  const FKey key = ev->key();
  switch (key) {
    case FKey::Up:
    case FKey::Down:
    case FKey::Left:
    case FKey::Right: move(key); break;
    case FKey::Home: selection_ = {}; break;
    case FKey::Space: desktop()->guard([this] { reroot(); }); break;
    case FKey::Backspace: desktop()->guard([this] { back(); }); break;
    case FKey::Enter:
    case FKey::Return:
      // Enter is finished here: opening a record changes neither the chart nor the selection, so
      // the title and the picture need no update.
      ev->accept();
      desktop()->guard([this] { openSelected(); });
      return;
    default: return;  // the window's keys: Alt-G, the status line's
  }
  ev->accept();
  // retitle compares before it sets, so after an arrow key the title stays untouched; after Space
  // or Backspace it takes the name of the new root.
  if (auto* window = dynamic_cast<TPedigreeWindow*>(getParentWidget())) window->retitle();
  redraw();
}

void TPedigreeView::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  const int x = ev->getX() - 1, y = ev->getY() - 1, rows = chartRows();
  const int width = static_cast<int>(getWidth());
  if (y < rows) {
    // Drawn again without a selection and not printed: the cells tell which box lies under the
    // pointer, by the same layout and fit that drawChart uses.
    ChartPicture picture = drawPedigree(chart_, fit(), width, rows, -1, asciiLines());
    if (x < 0 || x >= width) return;
    const int box = picture.rows[static_cast<size_t>(y)][static_cast<size_t>(x)].box;
    if (box < 0 || !chart_.boxes[static_cast<size_t>(box)].known()) return;
    selection_ = {PedigreeRow::Chart, box};
  } else if (y == rows || y == rows + 1) {
    const bool spouses = y == rows;
    const auto& people = spouses ? chart_.spouses : chart_.children;
    const RelativesRow row = relativesRow(spouses ? kSpousesLabel : kChildrenLabel, people, -1, width);
    for (size_t i = 0; i < people.size(); ++i) {
      const int start = row.columns[i];
      if (start >= 0 && x >= start && x < start + textScreenWidth(relativeText(people[i])) + 2)
        selection_ = {spouses ? PedigreeRow::Spouses : PedigreeRow::Children, static_cast<int>(i)};
    }
  }
  redraw();
}

void TPedigreeView::onMouseDoubleClick(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  desktop()->guard([this] { openSelected(); });
}

void TPedigreeView::usePlainColors() {
  const auto& theme = getColorTheme();
  setColor(theme->dialog_fg, theme->dialog_bg);
}

void TPedigreeView::useMarkedColors() {
  const auto& theme = getColorTheme();
  setColor(theme->current_element_focus_fg, theme->current_element_focus_bg);
}

void TPedigreeView::drawChart(int width, int rows) {
  const int selectedBox = selection_.row == PedigreeRow::Chart ? selection_.index : -1;
  const ChartPicture picture = drawPedigree(chart_, fit(), width, rows, selectedBox, asciiLines());
  // Each row in runs of cells of one colour.
  for (size_t y = 0; y < picture.rows.size(); ++y) {
    const auto& cells = picture.rows[y];
    for (size_t x = 0; x < cells.size();) {
      size_t end = x;
      std::string run;
      while (end < cells.size() && cells[end].selected == cells[x].selected) run += cells[end++].text;
      cells[x].selected ? useMarkedColors() : usePlainColors();
      // x counts cells, not bytes. A wide character has its text in one cell and "" in the next,
      // so a run starting at cell 12 is printed at column 13 whatever came before it.
      print() << FPoint{static_cast<int>(x) + 1, static_cast<int>(y) + 1} << screenText(run);
      x = end;
    }
  }
}

void TPedigreeView::drawRelatives(int y, PedigreeRow kind, int width) {
  const bool spouses = kind == PedigreeRow::Spouses;
  const auto& people = spouses ? chart_.spouses : chart_.children;
  const int selected = selection_.row == kind ? selection_.index : -1;
  RelativesRow row = relativesRow(spouses ? kSpousesLabel : kChildrenLabel, people, selected, width);
  if (people.empty()) row.text += kNoOne;
  usePlainColors();
  print() << FPoint{1, y + 1} << screenColumns(row.text, 0, width);
  if (selected < 0 || row.columns[static_cast<size_t>(selected)] < 0) return;
  const int column = row.columns[static_cast<size_t>(selected)];
  if (column >= width) return;
  std::string item("[");
  item += relativeText(people[static_cast<size_t>(selected)]);
  item += ']';
  useMarkedColors();
  print() << FPoint{column + 1, y + 1} << screenColumns(item, 0, std::min(width - column, textScreenWidth(item)));
}

void TPedigreeView::drawSelected(int y, int width) {
  const PedigreePerson* p = selectedPerson();
  const PedigreePerson& person = p ? *p : kUnknown;
  std::string line = std::string(kSelectedLabel) + (person.known() ? person.xref + " " + relativeText(person) : kNoOne);
  const int room = width - textScreenWidth(line) - textScreenWidth(kKeysHint);
  // The hint ends at the right edge, with at least two blanks before it. It takes 36 columns, so
  // in a width of 78 a line of 30 gets 12 blanks, and a line of 41 leaves room for 1 and goes
  // without the hint.
  if (room >= 2) line += std::string(static_cast<size_t>(room), ' ') + kKeysHint;
  usePlainColors();
  print() << FPoint{1, y + 1} << screenColumns(line, 0, width);
}

void TPedigreeView::draw() {
  const int width = static_cast<int>(getWidth()), height = static_cast<int>(getHeight()), rows = chartRows();
  drawChart(width, rows);
  // The rows below the chart, as many as the window has.
  if (rows < height) drawRelatives(rows, PedigreeRow::Spouses, width);
  // Each row is tested by itself: at a height of 3 the chart keeps one row, spouses and children
  // follow, and the selected person's row is left out.
  if (rows + 1 < height) drawRelatives(rows + 1, PedigreeRow::Children, width);
  if (rows + 2 < height) drawSelected(rows + 2, width);
}

// ---- TPedigreeWindow -----------------------------------------------------

TPedigreeWindow::TPedigreeWindow(const index::GedFile& document) : TGedWindow{PEDIGREE_TITLE} {
  number = nextFileWindowNumber++;
  helpCtx = hcPedigree;
  setResizeable();
  placeWindow(this, scaled(GedRect{0, 0, GED_CLASSIC_WIDTH, GED_CLASSIC_HEIGHT}), 0);
  view_ = std::make_unique<TPedigreeView>(this, document);
  setHelpCtx(view_.get(), hcPedigree);
  view_->setGeometry(interior().getPos(), interior().getSize());
  pedigreeWindows().push_back(this);
}

TPedigreeWindow::~TPedigreeWindow() {
  auto& windows = pedigreeWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void TPedigreeWindow::retitle() {
  const PedigreePerson& root = view_->root();
  const std::string title = std::string(PEDIGREE_TITLE) + (root.known() ? ": " + root.name + " (" + root.xref + ")" : "");
  // Compared in the form screenText gives, the one the title was set in. Against the raw text, a
  // name that screenText alters would count as new each time and redraw the window on every key.
  if (screenText(title) == this->title()) return;
  setText(screenText(title));
  if (isShown()) redraw();
}

void TPedigreeWindow::adjustSize() {
  TGedWindow::adjustSize();
  // view_ is null until the constructor has made it, and a size change before that must not reach
  // for it.
  if (view_) view_->setGeometry(interior().getPos(), interior().getSize());
}

bool TPedigreeWindow::handleCommand(int command) {
  if (command != cmSplitGed) return false;
  runSplitGedCommand(view_->selectedXref());
  return true;
}

bool showsPeople(const TGedWindow* window) {
  // These are the kinds of window personInView has an answer for, so a new kind has to be added in
  // both places. A null window matches no cast and gives false.
  return dynamic_cast<const view::TRecordWindow*>(window) || dynamic_cast<const view::TRecordViewDialog*>(window) ||
         dynamic_cast<const TPersonListWindow*>(window) || dynamic_cast<const TPedigreeWindow*>(window);
}

std::string personInView() {
  TGedWindow* window = TGedWindow::active();
  if (auto* records = dynamic_cast<view::TRecordWindow*>(window)) return records->topIndividual();
  if (dynamic_cast<view::TRecordViewDialog*>(window) && application() && application()->recordView)
    return application()->recordView->individualInView();
  if (auto* people = dynamic_cast<TPersonListWindow*>(window)) return people->list()->markedXref();
  if (auto* chart = dynamic_cast<TPedigreeWindow*>(window)) return chart->view()->selectedXref();
  return "";
}

void runPedigreeCommand() {
  TGedApp* app = application();
  if (!app || !app->gedFile) return;
  // Read before a window is inserted or focused, since the answer depends on which one is active.
  // With a chart in front it is the selected person, who is then charted with an empty history.
  const std::string xref = personInView();
  if (xref.empty()) {
    messageBox(PEDIGREE_NO_PERSON, mfOKButton);
    return;
  }
  const bool made = pedigreeWindows().empty();
  TPedigreeWindow* window = made ? new TPedigreeWindow{*app->gedFile} : pedigreeWindows().front();
  if (!window->view()->chart(xref)) {
    // A window made just now has no chart to show and goes away again; one that was open before
    // stays.
    if (made) delete window;
    messageBox("Record Not Found", mfError | mfOKButton);
    return;
  }
  window->retitle();
  insertWindow(window);
  focusOn(window->view());
}

void closePedigreeWindows() {
  // Each window takes itself out of the list as it goes.
  while (!pedigreeWindows().empty()) delete pedigreeWindows().back();
}

}  // namespace stirpex::app
