// A scroller over the lines of a text file (VFileLines): report windows and
// record windows stand on it. The scroll limit follows the file's scan, which
// goes on between events after the first lines are shown: until it is done
// the vertical bar is sized by the count projected from the part scanned, and
// End finds the exact last line at once. A window opened far into a file that
// is not scanned so far shows its lines under estimated numbers at once; when
// they become exact the view moves with them, so the same lines stay in view.
//
// How to use it: derive, call openLines(path, offset) (false when the file
// cannot be shown; its message was given), implement lineText(i) by decoding
// lines()->at(i) as the file needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/TGedScroller.h"
#include "toolkit/VFileLines.h"

namespace stirpex::toolkit {

class TFileScroller : public TGedScroller {
 public:
  using TGedScroller::TGedScroller;

 protected:
  // Opens the lines of the file (topLine from startOffset), sets the limit and starts the scan.
  bool openLines(const std::string& path, uint64_t startOffset);
  bool hasLine(uint32_t index) override { return lines_ && lines_->has(index); }
  int lastLine() override;
  // Scans on for a moment and lets the limit follow.
  bool work() override;
  // A view that moved from lines of estimated numbers to lines before them has them made
  // exact; one that moved to lines whose numbers are exact gives the estimated ones up.
  void scrolled() override;

  std::unique_ptr<VFileLines> lines_;

 private:
  // Takes over the lines' new numbering and count.
  void followLines();
};

}  // namespace stirpex::toolkit
