// view/ is the record windows, on the toolkit layer: the record viewer (here),
// its record windows over the lines of the open GEDCOM file (ui_record_window),
// the Record View dialog the grammar draws on (ui_record_view) and the jump
// dialog (ui_jump_dialog). The grammar engine they run is grammar/.
//
// The record viewer: record windows over one GEDCOM file and the Record View
// dialog beside them. The application keeps one while a file is viewed; the
// windows keep a pointer to it and it closes them all when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/TGedWindow.h"
#include "toolkit/ged_screen_ui.h"

namespace stirpex::grammar {
class Grammar;
}
namespace stirpex::index {
class GedFile;
}

namespace stirpex::view {

class TRecordViewDialog;
class TRecordWindow;

class RecordViewer final {
 public:
  // Opens the viewer on the document: grammar, Record View dialog, first record window. The
  // document's index may still be unbuilt: the window shows the file's first lines, and the
  // Record View waits for showFrontRecord() once it is built.
  explicit RecordViewer(index::GedFile& document);
  // Closes every record window, the Record View dialog and the grammar.
  ~RecordViewer();
  RecordViewer(const RecordViewer&) = delete;
  RecordViewer& operator=(const RecordViewer&) = delete;

  // The file the windows show.
  index::GedFile& document() const { return document_; }
  // Opens a record window at the record named by text (from its "@" on), cascaded from the
  // window from: by default the front record window (so never from the Record View, which it
  // would cover), or the desktop's corner when there is none.
  void openWindow(const char* text, const finalcut::FWidget* from = nullptr);
  // Lays the record of the level-0 line out in the Record View, unless it is the record shown
  // last, there is no grammar or the document is not indexed yet; true when it was laid out.
  bool renderRecord(const std::string& line);
  // Shows the Record View, if hidden, with the record of the front window laid out (its
  // document was just indexed).
  void showFrontRecord();
  // The next rendering lays its record out again (the Record View changed its size).
  void forgetRendered() { lastXref_.clear(); }
  // The Record View dialog, or null when there is no grammar or no record window.
  TRecordViewDialog* recordView() const { return recordView_.get(); }
  // The record windows now open, in the order they were made.
  const std::vector<TRecordWindow*>& windows() const { return windows_; }
  // Takes a closing window out of the list and the count (the window calls it once). A window
  // that was shown hands the Record View to the front one of the others; with none left the
  // Record View closes until a record window opens again.
  void windowGone(TRecordWindow* window, bool shown);
  // The xref key of the individual at the top of the front record window (the one the Record
  // View shows), or "".
  std::string individualInView() const;
  // Title of a record window: the GEDCOM file's name without its folder.
  std::string windowTitle() const;

 private:
  void loadGrammar();
  // Opens the Record View dialog, when there is a grammar and none is open.
  void openRecordView();
  // Closes the Record View dialog, if open.
  void closeRecordView();
  // Makes a record window at the record of xref (null: the file's first line) and shows it,
  // or closes it again when the record was not found.
  void addWindow(toolkit::GedRect bounds, const char* xref);
  // The record window in front of the others, or null.
  TRecordWindow* frontWindow() const;

  index::GedFile& document_;
  // Each warning once while the file is viewed.
  core::Reporter::Operation viewing_{toolkit::programReporter()};
  std::unique_ptr<grammar::Grammar> grammar_;            // RECORD.GRM, when it could be opened
  std::unique_ptr<TRecordViewDialog> recordView_;        // the Record View dialog while there is a grammar
  std::vector<TRecordWindow*> windows_;                  // the record windows now open
  int16_t windowCount_{0};                               // numbers the windows
  bool closing_{false};   // the viewer is closing its windows
  std::string lastXref_;  // the xref (between its "@" signs, whole) of the record shown last
};

}  // namespace stirpex::view
