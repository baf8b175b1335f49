// The viewer of a text file (reports such as "tree.out" and "splitall.out")
// and its window. The viewer keeps the file open and holds a few blocks of
// lines at a time (VFileLines); lines are decoded in the character set of the
// GEDCOM file open when the window was made (a report holds its names as they
// stand there), in UTF-8 else, Windows-1252 where a line is not valid UTF-8.
// A list of trees is drawn by display columns: its fields, right-aligned by
// bytes in the file, are aligned again by the columns their names take on the
// screen, so accented and wide names line up.
//
// A report window is titled with the report and the GEDCOM file it lists
// ("tree.out — SAMPLE.GED"). When the file is written again (a later run, or
// anything else), the window shows the new content: a run of the program
// tells its windows at once (reportWritten), and every window looks for a
// change of its file once a second. A window whose file is gone keeps what it
// shows and says so in its title.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/charset.h"
#include "toolkit/TFileScroller.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/commands.h"

namespace stirpex::app {

// What a file window shows: a list of trees is aligned by its columns, other text as it stands.
enum class VFileKind { Text, TreeList };

class VFileViewer final : public toolkit::TFileScroller {
 public:
  VFileViewer(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
              const char* fileName, VFileKind kind);
  // False when the file could not be shown (its message was given).
  bool valid() const { return valid_; }
  const std::string& fileName() const { return fileName_; }
  // Reads the file again from its name; false (and nothing changes) when it cannot be read.
  bool reload();
  // Decodes the lines in the set of the GEDCOM file open now (a run wrote the file from it).
  void followOpenFile();
  // With marking on (setMarking), called with the raw text of the line chosen.
  std::function<void(const std::string&)> onChoose;
  // The raw text of the marked line.
  std::string markedText();

 protected:
  std::string lineText(uint32_t index) override;
  void onShow(finalcut::FShowEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;
  void lineChosen(uint32_t index) override;

 private:
  std::string fileName_;
  VFileKind kind_;
  bool valid_{true};
  int checkTimer_{0};
  core::GedCharset charset_;
};

class VFileWindow final : public toolkit::TGedWindow {
 public:
  // A window over the file, covering the desktop, titled with the name as given and,
  // when one is named, the GEDCOM file it lists.
  explicit VFileWindow(const char* fileName, const std::string& gedPath = {}, VFileKind kind = VFileKind::Text);
  VFileViewer* viewer() { return viewer_.get(); }
  // Whether the window may be shown: the viewer read the file (the library's validView check).
  bool valid() const override { return viewer_->valid(); }
  // What the title adds to the names: nothing, that the file is gone, or that something other
  // than this run wrote it (so it may list another GEDCOM file).
  enum class Note { None, Gone, Rewritten };
  // Titles the window after its file and the GEDCOM file it lists, with the note.
  void retitle(const std::string& gedPath, Note note = Note::None);
  const std::string& gedPath() const { return gedPath_; }
  Note note() const { return note_; }
  // A list of trees answers Alt-G with a split from its marked row.
  bool handleCommand(int command) override;
  bool answers(int command) const override { return command == toolkit::cmSplitGed && kind_ == VFileKind::TreeList; }

 protected:
  void adjustSize() override;

 private:
  std::unique_ptr<VFileViewer> viewer_;
  std::string gedPath_;
  Note note_{Note::None};
  VFileKind kind_;
};

// Number the next file window gets (the first has 0, which shows none).
extern int nextFileWindowNumber;

// Resizes a window to columns by rows, keeping its top-left corner and staying inside the desktop.
void growTo(finalcut::FWidget* window, int columns, int rows);
// Where report windows stand on the classic desktop (scaled on a larger one): the list of
// trees at the top left, the list of split files below it.
constexpr toolkit::GedRect GED_TREE_LIST_RECT{0, 0, 75, 14};
constexpr toolkit::GedRect GED_SPLIT_LIST_RECT{0, 15, 75, 23};
// Puts a report window on the classic rectangle, scaled to the desktop.
void placeReport(finalcut::FWidget* window, toolkit::GedRect classic);
// A run wrote the report file anew from the GEDCOM file: windows open on it show the new
// content under the new title.
// A window whose file something else wrote shows it too, its title saying so.
void reportWritten(const std::string& report, const std::string& gedPath);
// The window open on the report file (by its place on disk), or null.
VFileWindow* reportWindow(const std::string& report);
// A line of the list of trees as drawn: its fields, right-aligned by bytes in the file, aligned
// by display columns (a character cut short at a field's end left out); other lines as they are.
std::string treeListLine(const std::string& raw, core::GedCharset set);
// Title of a report window: the report's name as given, and the GEDCOM file's name without its folder.
std::string reportTitle(const std::string& report, const std::string& gedPath);

}  // namespace stirpex::app
