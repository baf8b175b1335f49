// The window "Summary of trees" (Alt-S, File > Summary): the totals of
// the open file's trees and a histogram of their sizes above one row per tree.
// A digit key or a click on a column's heading sorts the rows by that column
// (again: the other way); Enter or a click on a row opens Create GEDCOM file
// with that tree's first person, every relative in every generation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/TGedScroller.h"
#include "toolkit/TGedWindow.h"
#include "trees/tree_summary.h"

namespace stirpex::app {

inline constexpr char SUMMARY_TITLE[] = "Summary of trees";

// The columns of the rows, in their order on the screen.
enum class SummaryColumn { Tree, People, Families, Generations, Years, Surnames, FirstPerson };
constexpr int SUMMARY_COLUMNS = 7;

// How the rows are sorted: by a column, largest (or last by name) first when descending.
struct SummaryOrder {
  SummaryColumn column = SummaryColumn::People;
  bool descending = true;
};

// Sorts rows by order; rows equal in that column keep tree number order.
void sortSummaryRows(std::vector<trees::TreeSummaryRow>& rows, SummaryOrder order);
// The order after the user asked for column: that column, the other way when it was sorted
// by it already (numbers start largest first, texts from A).
SummaryOrder nextSummaryOrder(SummaryOrder now, SummaryColumn column);
// One row in its columns (also the heading's layout).
std::string summaryRowText(const trees::TreeSummaryRow& row);
// The heading of the columns, the sorted one marked with its direction.
std::string summaryHeadingText(SummaryOrder order);
// The column whose heading covers display column x of a row (from 0).
SummaryColumn summaryColumnAt(int x);
// The lines above the rows: the totals, then one line per size class with its bar.
std::vector<std::string> summaryTopLines(const trees::TreeSummary& summary);

class TSummaryWindow;

// The rows, one per tree.
class TSummaryRows final : public toolkit::TGedScroller {
 public:
  TSummaryRows(TSummaryWindow* window, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar);

 protected:
  bool hasLine(uint32_t index) override;
  std::string lineText(uint32_t index) override;
  void lineChosen(uint32_t index) override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void scrolled() override;

 private:
  TSummaryWindow* window_;
};

// Above the rows: the totals and the histogram, then the columns' heading, scrolled sideways
// with the rows; a click on the heading sorts by its column.
class TSummaryHeading final : public finalcut::FWidget {
 public:
  explicit TSummaryHeading(TSummaryWindow* window);

 protected:
  void draw() override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  // The second click of two quick ones on a heading sorts again, as two clicks would.
  void onMouseDoubleClick(finalcut::FMouseEvent* ev) override { onMouseDown(ev); }

 private:
  TSummaryWindow* window_;
};

class TSummaryWindow final : public toolkit::TGedWindow {
 public:
  TSummaryWindow(trees::TreeSummary summary, std::string gedPath);
  ~TSummaryWindow() override;
  // Shows another summary in place of this one, sorted as this one is.
  void showSummary(trees::TreeSummary summary, std::string gedPath);
  // Sorts the rows as the user asked for column.
  void sortBy(SummaryColumn column);
  // Opens Create GEDCOM file from the first person of row index.
  void splitFrom(uint32_t index);

  const std::vector<trees::TreeSummaryRow>& rows() const { return summary_.rows; }
  SummaryOrder order() const { return order_; }
  TSummaryRows* list() { return list_.get(); }
  int scrolledColumns() const { return list_ ? list_->deltaX() : 0; }
  void headingChanged() { heading_->redraw(); }
  // Lines the totals, the histogram and the heading take.
  int headingRows() const { return static_cast<int>(top_.size()) + 1; }
  const std::vector<std::string>& topLines() const { return top_; }

 protected:
  void adjustSize() override;

 private:
  void placeInterior();
  trees::TreeSummary summary_;
  std::string gedPath_;
  SummaryOrder order_;
  std::vector<std::string> top_;  // the totals and the histogram
  std::unique_ptr<TSummaryHeading> heading_;
  std::unique_ptr<TSummaryRows> list_;
};

// Makes the summary of the open file's trees and shows it (a window open already shows the
// new one); nothing while no file is open.
void runSummaryCommand();
// Closes every summary window (their file is being closed).
void closeSummaryWindows();

}  // namespace stirpex::app
