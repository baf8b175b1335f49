// The Pedigree window (Alt-P in a record window, the Record View or a list of
// people found): the person in view and the generations of their ancestors
// that fit the window, each in a box with name and years, and below the chart
// the person's spouses and children, so one can walk down as well as up.
// Arrow keys move between the boxes and the people below; Space charts the
// selected person, Backspace goes back to the person charted before; Enter
// opens a record window at the selected person, Alt-G starts a split from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pedigree_layout.h"
#include "core/arena.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/left_button.h"
#include "trees/pedigree.h"

namespace stirpex::index {
class GedFile;
}

namespace stirpex::app {

// Texts of the command.
inline constexpr char PEDIGREE_TITLE[] = "Pedigree";
inline constexpr char PEDIGREE_NO_PERSON[] = "Bring an individual to the top of a record window first.";

// What the selection is on: a box of the chart, or a person in the rows below it.
enum class PedigreeRow { Chart, Spouses, Children };
struct PedigreeSelection {
  PedigreeRow row = PedigreeRow::Chart;
  int index = 0;  // box, or the spouse's or child's place in its row
};

// The window's inside: the chart, the rows of spouses and children, the selected person.
class TPedigreeView final : public toolkit::TLeftButtonOnly<finalcut::FWidget> {
 public:
  TPedigreeView(finalcut::FWidget* parent, const index::GedFile& document);
  // Charts the person of xref afresh; false (nothing changed) when the file has no such individual.
  bool chart(const std::string& xref);
  // The selected person's xref key ("" on an empty box).
  std::string selectedXref() const;
  const trees::PedigreePerson& root() const { return chart_.boxes[0]; }
  const PedigreeSelection& selection() const { return selection_; }

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseDoubleClick(finalcut::FMouseEvent* ev) override;
  void adjustSize() override;

 private:
  // Reads the chart of the root for the generations that fit now.
  void load(const std::string& xref);
  // Rows of the chart area and the fit for them.
  int chartRows() const;
  ChartFit fit() const;
  const trees::PedigreePerson* selectedPerson() const;
  // Moves the selection by an arrow key; false when it cannot go that way.
  bool move(finalcut::FKey key);
  bool moveInChart(finalcut::FKey key);
  // Makes the selected person the root; back to the root before with back.
  void reroot();
  void back();
  // Opens a record window at the selected person.
  void openSelected();
  void usePlainColors();
  void useMarkedColors();
  // The chart on the first rows; a row of spouses or children; the selected person's row.
  void drawChart(int width, int rows);
  void drawRelatives(int y, PedigreeRow kind, int width);
  void drawSelected(int y, int width);

  const index::GedFile& document_;
  core::Arena arena_{trees::PEDIGREE_ARENA_BLOCK};
  trees::PedigreeChart chart_;
  PedigreeSelection selection_;
  std::vector<std::string> history_;  // the roots charted before, the last one last
};

class TPedigreeWindow final : public toolkit::TGedWindow {
 public:
  explicit TPedigreeWindow(const index::GedFile& document);
  ~TPedigreeWindow() override;
  TPedigreeView* view() { return view_.get(); }
  // The title names the person charted.
  void retitle();
  // Alt-G splits from the selected person.
  bool handleCommand(int command) override;

 protected:
  void adjustSize() override;

 private:
  std::unique_ptr<TPedigreeView> view_;
};

// True for a window that Alt-P charts from: a record window, the Record View, a list of people
// found, a chart.
bool showsPeople(const toolkit::TGedWindow* window);
// The individual the front window shows: the person at the top of a record window (also of
// the one the Record View follows), the marked one of a list of people found, the selected
// one of a chart; "" elsewhere.
std::string personInView();
// Opens the chart of the person in view, in the Pedigree window (made when there is none).
void runPedigreeCommand();
// Closes the Pedigree window (its file is being closed).
void closePedigreeWindows();

}  // namespace stirpex::app
