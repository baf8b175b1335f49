/*
 * Shows a summary of the trees in the open file: totals and a histogram on top, then a sortable,
 * scrolling table with one row for each tree. The command computes the summary and hands it to the
 * window, which owns the rows; the list and the heading are separate widgets that ask the window
 * for what they draw. Sorting reorders the window's rows in place, so a line number means a tree
 * only under the present order. The column order is shared by the widths, headings, alignment
 * flags, row fields and the SummaryColumn values, and all of them have to change together.
 */
#include "app/summary_window.h"

#include <algorithm>

#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/file_commands.h"
#include "core/charset.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/message_box.h"
#include "toolkit/screen_text.h"
#include "trees/requests.h"

using namespace stirpex::core;
using namespace stirpex::trees;
using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

// Display columns of each column of a row, the blank after it included; the last takes
// what it needs.
constexpr size_t kColumnWidth[SUMMARY_COLUMNS] = {6, 8, 10, 6, 10, 26, 0};
const char* const kHeading[SUMMARY_COLUMNS] = {"TREE", "PEOPLE", "FAMILIES", "GENS", "YEARS", "SURNAMES",
                                               "FIRST PERSON"};
// Governs alignment alone. Years is false here, as its text is set to the left, while numeric()
// counts it as a number for sorting.
constexpr bool kNumber[SUMMARY_COLUMNS] = {true, true, true, true, false, false, false};
// Cells of the longest bar of the histogram.
constexpr size_t kBarCells = 30;
constexpr size_t kRowColumns = 200;  // how far the rows scroll sideways

// The summary windows open now: they are of the file open now.
std::vector<TSummaryWindow*>& summaryWindows() {
  static std::vector<TSummaryWindow*> windows;
  return windows;
}

// Text made fit for the screen (every control a visible sign) in width columns, numbers
// to the right; the last column as it is.
std::string cell(const std::string& text, size_t column) {
  std::string shown = decodeToUtf8(text.c_str(), text.size(), GedCharset::Utf8);
  size_t width = kColumnWidth[column];
  if (width == 0) return shown;
  size_t length = utf8Length(shown);
  // The last place of a column is kept for the blank. In the TREE column, 6 wide, "12" becomes
  // three blanks, "12" and a blank, while a text of 6 characters or more is cut to 5.
  if (length >= width) return utf8Slice(shown, 0, width - 1) + " ";
  std::string fill(width - 1 - length, ' ');
  return (kNumber[column] ? fill + shown : shown + fill) + " ";
}

std::string padded(const std::string& text, size_t width, bool right) {
  size_t length = utf8Length(text);
  std::string fill(width > length ? width - length : 0, ' ');
  return right ? fill + text : text + fill;
}

// The text by which a row sorts in a column of words.
std::string wordsOf(const TreeSummaryRow& row, SummaryColumn column) {
  // The first person sorts by name and then by xref, although the row shows the xref in front.
  return column == SummaryColumn::Surnames ? treeSurnamesText(row) : row.firstName + " " + row.firstXref;
}

// The number by which a row sorts in a column of numbers.
int64_t numberOf(const TreeSummaryRow& row, SummaryColumn column) {
  switch (column) {
    case SummaryColumn::Tree: return row.tree;
    case SummaryColumn::People: return static_cast<int64_t>(row.people);
    case SummaryColumn::Families: return static_cast<int64_t>(row.families);
    case SummaryColumn::Generations: return row.generations;
    // Years sorts by the first year alone, and 0 stands for a tree without one.
    case SummaryColumn::Years: return row.firstYear;
    default: return 0;
  }
}

bool numeric(SummaryColumn column) { return column != SummaryColumn::Surnames && column != SummaryColumn::FirstPerson; }

}  // namespace

void sortSummaryRows(std::vector<TreeSummaryRow>& rows, SummaryOrder order) {
  // Sorting by tree number first settles the ties: the second sort is stable, so trees with equal
  // values stay in rising tree order, also when the column is descending, and whatever order the
  // rows had before.
  std::stable_sort(rows.begin(), rows.end(), [](const TreeSummaryRow& a, const TreeSummaryRow& b) {
    return a.tree < b.tree;
  });
  const SummaryColumn c = order.column;
  std::stable_sort(rows.begin(), rows.end(), [&](const TreeSummaryRow& a, const TreeSummaryRow& b) {
    if (numeric(c)) {
      // Going up, the years 0, 1805 and 1750 become 1750, 1805, 0, and going down 1805, 1750, 0.
      // Two rows without a year count as equal, which the sort needs for a consistent order.
      int64_t x = numberOf(a, c), y = numberOf(b, c);
      // A tree without a year comes last either way.
      if (c == SummaryColumn::Years && (x == 0 || y == 0)) return x != 0 && y == 0;
      return order.descending ? x > y : x < y;
    }
    std::string x = wordsOf(a, c), y = wordsOf(b, c);
    return order.descending ? x > y : x < y;
  });
}

SummaryOrder nextSummaryOrder(SummaryOrder now, SummaryColumn column) {
  if (now.column == column) return {column, !now.descending};
  // A newly chosen column of numbers starts with the largest on top, while tree numbers and words
  // start from the smallest. From Tree, choosing People gives descending, and choosing People
  // again turns it to ascending.
  return {column, numeric(column) && column != SummaryColumn::Tree};
}

std::string summaryRowText(const TreeSummaryRow& row) {
  const std::string fields[SUMMARY_COLUMNS] = {std::to_string(row.tree),        std::to_string(row.people),
                                               std::to_string(row.families),    std::to_string(row.generations),
                                               treeYearsText(row),              treeSurnamesText(row),
                                               row.firstXref + " " + row.firstName};
  std::string out;
  for (size_t i = 0; i < SUMMARY_COLUMNS; ++i) out += cell(fields[i], i);
  return out;
}

std::string summaryHeadingText(SummaryOrder order) {
  std::string out;
  for (size_t i = 0; i < SUMMARY_COLUMNS; ++i) {
    std::string name = kHeading[i];
    // The mark is added before cell pads the name, so it takes part in the width: "FAMILIES" with
    // its mark and the closing blank just fills the 10 columns.
    if (static_cast<size_t>(order.column) == i) name += order.descending ? "▼" : "▲";
    out += cell(name, i);
  }
  return out;
}

SummaryColumn summaryColumnAt(int x) {
  int from = 0;
  for (int i = 0; i + 1 < SUMMARY_COLUMNS; ++i) {
    // x counts from 0 in the unscrolled row: 0 to 5 is Tree, 6 to 13 People, 14 to 23 Families.
    // From 66 on it is the last column, which the loop leaves out because its width is 0.
    from += static_cast<int>(kColumnWidth[i]);
    if (x < from) return static_cast<SummaryColumn>(i);
  }
  return SummaryColumn::FirstPerson;
}

std::vector<std::string> summaryTopLines(const TreeSummary& s) {
  std::vector<std::string> lines{"People " + std::to_string(s.people) + "   Families " + std::to_string(s.families) +
                                 "   Trees " + std::to_string(s.trees) + "   People in trees of one " +
                                 std::to_string(s.singles)};
  uint64_t most = 0;
  size_t sizeWidth = 0, treesWidth = 0, peopleWidth = 0;
  for (const TreeSizeClass& c : s.histogram) {
    most = std::max(most, c.trees);
    sizeWidth = std::max(sizeWidth, treeSizeClassText(c).size());
    treesWidth = std::max(treesWidth, std::to_string(c.trees).size());
    peopleWidth = std::max(peopleWidth, std::to_string(c.people).size());
  }
  // Written in a second pass because the padding and the bars need the widths and the largest
  // count of all classes. " tree,  " and " trees, " are equally long, which keeps the columns
  // after them in line.
  for (const TreeSizeClass& c : s.histogram)
    lines.push_back("  " + padded(treeSizeClassText(c), sizeWidth, true) + " people: " +
                    padded(std::to_string(c.trees), treesWidth, true) + (c.trees == 1 ? " tree,  " : " trees, ") +
                    padded(std::to_string(c.people), peopleWidth, true) + " people  " +
                    treeSizeBar(c.trees, most, kBarCells));
  return lines;
}

TSummaryRows::TSummaryRows(TSummaryWindow* window, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar)
    : TGedScroller{window, hBar, vBar}, window_{window} {
  // The number of rows is taken once, here. Sorting keeps it the same, but a new summary may not,
  // so showSummary makes a new list.
  setLimit(static_cast<int>(kRowColumns), static_cast<int>(window->rows().size()));
  setMarking(true);
}

bool TSummaryRows::hasLine(uint32_t index) { return index < window_->rows().size(); }

// Built from the window's rows at each call, so after a sort a redraw is enough to show the new
// order.
std::string TSummaryRows::lineText(uint32_t index) { return summaryRowText(window_->rows()[index]); }

void TSummaryRows::lineChosen(uint32_t index) { window_->splitFrom(index); }

void TSummaryRows::onKeyPress(finalcut::FKeyEvent* ev) {
  // 1 to 7 sort by the column of that number.
  const auto key = static_cast<uint32_t>(ev->key());
  if (key >= '1' && key < '1' + SUMMARY_COLUMNS) {
    ev->accept();
    window_->sortBy(static_cast<SummaryColumn>(key - '1'));
    return;
  }
  TGedScroller::onKeyPress(ev);
}

void TSummaryRows::scrolled() { window_->headingChanged(); }

TSummaryHeading::TSummaryHeading(TSummaryWindow* window) : finalcut::FWidget{window}, window_{window} {
  unsetFocusable();
}

void TSummaryHeading::draw() {
  const auto& theme = getColorTheme();
  setColor(theme->dialog_fg, theme->dialog_bg);
  const int width = static_cast<int>(getWidth());
  const std::vector<std::string>& top = window_->topLines();
  for (size_t row = 0; row < top.size(); ++row)
    print() << finalcut::FPoint{1, static_cast<int>(row) + 1} << screenColumns(top[row], 0, width);
  // The column names move sideways with the rows to stay above their columns; the lines over them
  // start at column 0 however far the list is scrolled.
  print() << finalcut::FPoint{1, static_cast<int>(top.size()) + 1}
          << screenColumns(summaryHeadingText(window_->order()), window_->scrolledColumns(), width);
}

void TSummaryHeading::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left || ev->getY() != window_->headingRows()) return;
  // Turns the 1-based place of the click into a column of the unscrolled row: a click at 7 gives
  // 6, People, and with the rows scrolled by 10 it gives 16, Families.
  window_->sortBy(summaryColumnAt(ev->getX() - 1 + window_->scrolledColumns()));
}

TSummaryWindow::TSummaryWindow(TreeSummary summary, std::string gedPath) : TGedWindow{finalcut::FString{}} {
  number = nextFileWindowNumber++;
  helpCtx = hcSummary;
  setResizeable();
  placeWindow(this, scaled(GedRect{1, 0, 79, 22}), 0);
  summaryWindows().push_back(this);
  // Has to exist before showSummary, which ends up in placeInterior, where the heading is given
  // its place.
  heading_ = std::make_unique<TSummaryHeading>(this);
  showSummary(std::move(summary), std::move(gedPath));
}

TSummaryWindow::~TSummaryWindow() {
  auto& windows = summaryWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void TSummaryWindow::showSummary(TreeSummary summary, std::string gedPath) {
  summary_ = std::move(summary);
  gedPath_ = std::move(gedPath);
  top_ = summaryTopLines(summary_);
  // order_ is not reset, so a new summary in an open window is sorted the way the old one was.
  sortSummaryRows(summary_.rows, order_);
  std::string name = gedPath_.substr(gedPath_.rfind('/') == std::string::npos ? 0 : gedPath_.rfind('/') + 1);
  setText(finalcut::FString{std::string(SUMMARY_TITLE) + ": " +
                            decodeToUtf8(name.c_str(), name.size(), GedCharset::Utf8)});
  // The bars go with the list they scroll: a new list starts at its top with bars of its own.
  list_.reset();
  auto* v = standardScrollBar(finalcut::Orientation::Vertical);
  auto* h = standardScrollBar(finalcut::Orientation::Horizontal);
  list_ = std::make_unique<TSummaryRows>(this, h, v);
  setHelpCtx(list_.get(), hcSummary);
  placeInterior();
  if (!isShown()) return;
  // Controls made after their window was shown are shown by hand.
  for (finalcut::FWidget* w : {static_cast<finalcut::FWidget*>(v), static_cast<finalcut::FWidget*>(h),
                               static_cast<finalcut::FWidget*>(list_.get())})
    w->show();
  redraw();
}

void TSummaryWindow::sortBy(SummaryColumn column) {
  order_ = nextSummaryOrder(order_, column);
  sortSummaryRows(summary_.rows, order_);
  // The mark is a line number, and after the sort the same line holds another tree, so it goes
  // back to the top.
  list_->markLine(0);
  list_->redraw();
  heading_->redraw();
}

void TSummaryWindow::splitFrom(uint32_t index) {
  if (index >= summary_.rows.size()) return;
  TGedApp* app = application();
  // The rows are of the file the summary was made of, which is the one open.
  if (!app || !app->gedFile) return;
  runSplitGedCommand(summary_.rows[index].firstXref, wholeTreeWalk());
}

void TSummaryWindow::placeInterior() {
  finalcut::FRect inside = interior();
  // The list keeps at least one row: with 8 heading rows, an inside of 20 rows gives the list 12,
  // and one of 5 gives the heading 4 and the list 1. The lower bounds below keep a negative number
  // from turning huge in the cast to size_t.
  const int top = std::min(headingRows(), static_cast<int>(inside.getHeight()) - 1);
  heading_->setGeometry(inside.getPos(), finalcut::FSize{inside.getWidth(), static_cast<size_t>(std::max(top, 1))});
  const int below = static_cast<int>(inside.getHeight()) - top;
  list_->setGeometry(inside.getPos() + finalcut::FPoint{0, top},
                     finalcut::FSize{inside.getWidth(), static_cast<size_t>(std::max(below, 1))});
}

void TSummaryWindow::adjustSize() {
  TGedWindow::adjustSize();
  // list_ is made last, in showSummary; until then there is nothing to place.
  if (list_) placeInterior();
}

void closeSummaryWindows() {
  // Each window takes itself out of the list as it goes.
  while (!summaryWindows().empty()) delete summaryWindows().back();
}

void runSummaryCommand() {
  TGedApp* app = application();
  if (!app || !app->gedFile) return;
  index::GedFile& file = *app->gedFile;
  ReportRequest request = reportRequestOf(app->actionData);
  TreeSummary summary = summarizeTrees(file, request, programReporter());
  std::string gedPath = file.source().path();
  // An open window is filled again instead of a second one being made, and it is brought forward
  // in either case.
  TSummaryWindow* window = summaryWindows().empty() ? nullptr : summaryWindows().front();
  if (window)
    window->showSummary(std::move(summary), std::move(gedPath));
  else
    window = new TSummaryWindow{std::move(summary), std::move(gedPath)};
  insertWindow(window);
  focusOn(window->list());
}

}  // namespace stirpex::app
