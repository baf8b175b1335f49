// The record viewer: record windows over the open GEDCOM file and the Record
// View dialog beside them. The application keeps one while a file is viewed;
// its state lives in globals that the record windows share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/file_handle.h"
#include "toolkit/ged_screen_ui.h"

class GedFile;
struct GedNode;
namespace stirpex::core {
class Arena;
}
class TRecordViewDialog;
class TRecordWindow;

class RecordViewer final {
 public:
  // Opens the viewer on the file: grammar, Record View dialog, first record window.
  explicit RecordViewer(GedFile* file);
  // Closes every record window, the Record View dialog and the grammar.
  ~RecordViewer();
  RecordViewer(const RecordViewer&) = delete;
  RecordViewer& operator=(const RecordViewer&) = delete;

 private:
  void loadGrammar();
  void unloadGrammar();

  // Each warning once while the file is viewed.
  stirpex::core::Reporter::Operation viewing_{stirpex::toolkit::programReporter()};
  GedFileHandle grammarStream_;                           // open while the grammar is loaded
  std::unique_ptr<stirpex::core::Arena> grammarArena_;   // the loaded grammar's tree
  std::unique_ptr<TRecordViewDialog> recordView_;         // the Record View dialog while the grammar is loaded
};

// Number of record windows open.
extern int16_t windowCount;
// The xref (between its "@" signs, whole) of the record last rendered into the Record View.
extern std::string lastXref;
// 1 while the grammar is loaded, else 0.
extern int16_t grammarLoaded;
// The Record View dialog, or null (the viewer owns it).
extern TRecordViewDialog* recordViewDialogWindow;
// Counts the viewers opened; a window of an earlier viewer no longer counts in windowCount.
extern int viewerGeneration;
// The record windows now open (the viewer closes them all).
std::vector<TRecordWindow*>& recordWindows();
