// The record viewer: record windows over the open GEDCOM file and the Record
// View dialog beside them. The application keeps one while a file is viewed.
#pragma once

class GedFile;

class RecordViewer {
 public:
  // Opens the viewer on the file: grammar, Record View dialog, first record window.
  explicit RecordViewer(GedFile* file);
  // Closes every record window, the Record View dialog and the grammar.
  ~RecordViewer();
  RecordViewer(const RecordViewer&) = delete;
  RecordViewer& operator=(const RecordViewer&) = delete;
};
