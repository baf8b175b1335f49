// The line store of a text file shown in a scrolling window (report windows
// and record windows alike). It stands on the file's shared sparse layout
// (VLineIndex) and holds the lines of a few blocks at a time, loading a block
// whenever a line outside them is asked for: memory stays flat however long
// the file is. Opening scans only the start of the file; the rest is scanned
// in steps between events (scanFor), and a line further on than the scan has
// come is found by scanning up to it.
//
// A start offset far beyond the part scanned is not scanned up to: the store
// reads the file from a little before it with an index of its own and numbers
// those lines from an estimate (provisional(), from provisionalFrom() on).
// When the shared scan comes by, or a line before that part is asked for, the
// numbers are made exact, and takeShift() tells by how much they moved, so a
// view keeps showing the same lines.
//
// How to use it (record windows do this with the offset of their record):
//   VFileLines lines(path, offset);
//   if (!lines.valid()) ...;            // message already shown
//   lines.topLine                       // first line starting at or after offset
//   lines.has(i), lines.at(i)           // line i exists; its text (CR, LF, ^Z cut off)
//   lines.estimatedCount()              // for the scroll bar, exact once scanned()
//   while (lines.scanFor(10ms)) ...     // between events
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/reporter.h"
#include "toolkit/VLineIndex.h"

namespace stirpex::toolkit {

// The owned lines of one block, with the byte offset where each starts.
struct VLineCollection {
  uint32_t block{0};
  bool far{false};  // a block of the far part's index
  std::vector<std::string> items;
  std::vector<uint64_t> starts;
};

class VFileLines final {
 public:
  // Lines a view can address: its positions are the toolkit's int.
  static constexpr uint32_t kMaxLines = 0x7fffffff;
  // Widest line the viewer scrolls to, in columns.
  static constexpr int kWidth = 1001;
  // Blocks of lines held at a time.
  static constexpr size_t kHeldBlocks = 4;
  // Bytes scanned at once when the store is opened; a file no longer is scanned whole at once.
  static constexpr uint64_t kOpenScanBytes = uint64_t{4} << 20;
  // A start offset at least this far beyond the part scanned is read with an index of its own.
  static constexpr uint64_t kFarOffset = uint64_t{16} << 20;
  // Lines before the start offset that such an index reads as well, so a view can show the
  // start near the file's end, or scroll up a little, with the numbers still provisional.
  static constexpr uint32_t kLinesBefore = 256;

  // The store of fileName, topLine set from startOffset, its errors told to reporter. maxLines:
  // lines shown at most; a file with more gives "Too many lines in file ".
  VFileLines(const char* fileName, uint64_t startOffset, core::Reporter& reporter,
             uint32_t maxLines = kMaxLines);
  VFileLines(const VFileLines&) = delete;
  VFileLines& operator=(const VFileLines&) = delete;

  // False when the file was not readable or was found to hold too many lines.
  bool valid() const { return valid_; }
  // With all set, the lines of the file (scanning the rest if needed); otherwise the lines now held.
  uint32_t count(bool all);
  // The lines the file is likely to have: exact once scanned() (and not provisional()).
  uint32_t estimatedCount() const;
  // True when line i exists (scanning up to it if needed).
  bool has(uint32_t i);
  // Text of line i (the last line when i is beyond it; empty in an empty file).
  std::string at(uint32_t i);
  // Number of the first line that starts at or after offset (the last line when none does).
  uint32_t lineOfOffset(uint64_t offset);
  // Scans on for about that long; true while the scan is not done.
  bool scanFor(std::chrono::milliseconds budget);
  // True while the lines from provisionalFrom() on carry estimated numbers.
  bool provisional() const { return far_ != nullptr; }
  uint32_t provisionalFrom() const { return farFirst_; }
  // Lines whose numbers are exact: those the shared scan has counted.
  uint32_t exactLines() const { return index_ ? index_->lines() : 0; }
  // Makes the numbers exact now (scanning up to the far part); takeShift() tells the change.
  void settle();
  // Gives the far part up without making its numbers exact (the view went to exact lines).
  void dropFar();
  // By how much the line numbers moved since the last call (0 when they did not).
  int64_t takeShift();
  // True when the whole file has been scanned.
  bool scanned() const { return !index_ || index_->scanned(); }
  // True when the file at the name is no longer what this store shows.
  bool changedOnDisk() const { return index_ && index_->changedOnDisk(); }
  // Number of block loads so far (for tests of the paging).
  uint32_t blockLoads() const { return blockLoads_; }

  uint32_t topLine{0};  // first line that starts at or after the start offset

 private:
  // The held block k of the shared index (far: of the far part's), loading it when needed.
  const VLineCollection& block(uint32_t k, bool far);
  // Number, in the index, of the first line that starts at or after offset (the last line when none does).
  uint32_t lineAtOrAfter(bool far, uint64_t offset);
  // The far part's index and numbers for a start offset beyond kFarOffset, when one can be made.
  bool openFar(uint64_t startOffset);
  // Line i's index, block and place in it.
  struct Place {
    VLineIndex* index;
    bool far;
    uint32_t line;
  };
  Place place(uint32_t i);
  // Says once that the file holds more lines than can be shown.
  void checkOverflow();

  std::string fileName_;
  core::Reporter& reporter_;
  std::shared_ptr<VLineIndex> index_;
  std::unique_ptr<VLineIndex> far_;    // the far part's own index, while the numbers are provisional
  uint32_t farFirst_{0};               // the estimated number of the far part's first line
  int64_t shift_{0};                   // movement of the numbers not yet taken
  std::vector<VLineCollection> held_;  // most recently used last
  bool valid_{true};
  bool overflowShown_{false};
  uint32_t blockLoads_{0};
};

}  // namespace stirpex::toolkit
