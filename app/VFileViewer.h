// The viewer of a text file (reports such as "tree.out" and "splitall.out")
// and its window. The viewer keeps the file open and holds one block of lines
// at a time (VFileLines); lines are decoded in the character set of the
// GEDCOM file open when the window was made (a report holds its names as they
// stand there), in UTF-8 else, Windows-1252 where a line is not valid UTF-8.
#pragma once

#include <memory>
#include <string>

#include "core/charset.h"
#include "toolkit/TGedScroller.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/VFileLines.h"

class VFileViewer final : public TGedScroller {
 public:
  VFileViewer(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar,
              const char* fileName);
  // False when the file could not be shown (its message was given).
  bool valid() const { return valid_; }
  VFileLines& lines() { return *lines_; }
  const std::string& fileName() const { return fileName_; }

 protected:
  uint32_t lineCount() override;
  std::string lineText(uint32_t index) override;
  void onShow(finalcut::FShowEvent* ev) override;

 private:
  std::string fileName_;
  std::unique_ptr<VFileLines> lines_;
  bool valid_{true};
  GedCharset charset_;
};

class VFileWindow final : public TGedWindow {
 public:
  // A window over the file, covering the desktop, titled with the name as given.
  explicit VFileWindow(const char* fileName);
  VFileViewer* viewer() { return viewer_.get(); }
  // Whether the window may be shown: the viewer read the file (the library's validView check).
  bool valid() const override { return viewer_->valid(); }

 protected:
  void adjustSize() override;

 private:
  std::unique_ptr<VFileViewer> viewer_;
};

// Number the next file window gets (the first has 0, which shows none).
extern int nextFileWindowNumber;

// Resizes a window to columns by rows (classic size), keeping its top-left corner.
void gedGrowTo(finalcut::FWidget* window, int columns, int rows);
