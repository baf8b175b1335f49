// Find Person (F7, File > Find Person): asks for a text and lists, in a window
// of their own, the individuals of the open GEDCOM file whose names contain
// it (case- and accent-blind), sorted by surname and given names, with their
// birth and death years. Enter or a click on a row opens a record window at
// that person (starting the record viewer when the file was opened for its
// trees); Alt-G in the list starts the Create GEDCOM file dialog with them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/TGedScroller.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/left_button.h"

namespace stirpex::trees {
class PersonIndex;
}

namespace stirpex::app {

// Texts of the command.
inline constexpr char FIND_DIALOG_TITLE[] = "Find Person";
inline constexpr char FIND_NONE[] = "No individual's name contains that text.";
inline constexpr char FIND_NO_FILE[] = "Open a GEDCOM file first (F3).";

// The rows of a search: the places in the list of the people it found, each row drawn from
// that list when shown.
class TPersonList final : public toolkit::TGedScroller {
 public:
  TPersonList(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
              std::shared_ptr<const trees::PersonIndex> people, std::vector<uint64_t> places);
  // The xref key of the marked row, or "".
  std::string markedXref();

 protected:
  bool hasLine(uint32_t index) override { return index < places_.size(); }
  std::string lineText(uint32_t index) override;
  void lineChosen(uint32_t index) override;

 private:
  std::shared_ptr<const trees::PersonIndex> people_;
  std::vector<uint64_t> places_;
};

class TPersonListWindow final : public toolkit::TGedWindow {
 public:
  TPersonListWindow(const std::string& text, std::shared_ptr<const trees::PersonIndex> people,
                    std::vector<uint64_t> places);
  ~TPersonListWindow() override;
  // Shows the people of another search in place of those shown, titled with its text and count.
  void showFound(const std::string& text, std::shared_ptr<const trees::PersonIndex> people,
                 std::vector<uint64_t> places);
  TPersonList* list() { return list_.get(); }
  // Alt-G splits from the marked person.
  bool handleCommand(int command) override;

 protected:
  void adjustSize() override;

 private:
  void placeInterior();
  std::unique_ptr<toolkit::TGedLabel> heading_;  // the columns' names above the rows
  std::unique_ptr<TPersonList> list_;
};

// One row: xref, name, birth and death years in their columns (also the heading's layout).
std::string personRow(const std::string& xref, const std::string& name, const std::string& birth,
                      const std::string& death);
// Title of the list of a search: its text and how many people it found.
std::string personListTitle(const std::string& text, size_t found);
// Runs the command on the open file (a notice while none is open); a list open already shows
// the people of the new search.
void runFindPersonCommand();
// Closes every list of people found (their file is being closed).
void closePersonLists();

}  // namespace stirpex::app
