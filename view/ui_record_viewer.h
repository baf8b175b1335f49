// The record viewer: record windows over the open GEDCOM file and the Record
// View dialog beside them. The application keeps one while a file is viewed;
// its state lives in globals that the record windows share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/charset.h"

class GedFile;
struct GedNode;
struct GedPool;
class TRecordViewDialog;
class TRecordWindow;

class RecordViewer {
 public:
  // Opens the viewer on the file: grammar, Record View dialog, first record window.
  explicit RecordViewer(GedFile* file);
  // Closes every record window, the Record View dialog and the grammar.
  ~RecordViewer();
  RecordViewer(const RecordViewer&) = delete;
  RecordViewer& operator=(const RecordViewer&) = delete;
};

// Characters of lastXref: the nine after the "@" of the record last rendered, and a NUL.
constexpr int LAST_XREF_CHARS = 9;

// Number of record windows open.
extern int16_t windowCount;
// The record last rendered into the Record View.
extern char lastXref[LAST_XREF_CHARS + 1];
// 1 while the grammar is loaded, else 0.
extern int16_t grammarLoaded;
// The Record View dialog, or null.
extern TRecordViewDialog* recordViewDialogWindow;
// Character set the file's lines are shown in.
extern GedCharset viewCharset;
// Counts the viewers opened; a window of an earlier viewer no longer counts in windowCount.
extern int viewerGeneration;
// The record windows now open (the viewer closes them all).
std::vector<TRecordWindow*>& recordWindows();
