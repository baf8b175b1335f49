// The line store of a text file shown in a scrolling window: one scan at
// construction counts the lines and notes where each block of the file
// starts; afterwards only the lines of one block are held, and a line outside
// it loads its block on demand. Memory stays flat however long the file is.
//
// How to use it (record windows do this with the offset of their record):
//   VFileLines lines(200, path, 1000, offset);
//   if (!lines.valid()) ...;            // message already shown
//   lines.count(true)                   // total lines in the file
//   lines.topLine                       // first line starting at or after offset
//   lines.at(i)                         // text of line i (CR, LF, ^Z cut off)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/file_handle.h"

// Owned heap copies of text lines: the loaded lines of one block.
class VLineCollection {
 public:
  explicit VLineCollection(int capacity);
  void append(std::string line) { items_.push_back(std::move(line)); }
  void freeAll() { items_.clear(); }
  size_t size() const { return items_.size(); }
  const std::string& item(size_t i) const { return items_[i]; }

 private:
  std::vector<std::string> items_;
};

class VFileLines final : public VLineCollection {
 public:
  // Lines above this make the file too long to show.
  static constexpr uint32_t kMaxLines = 32765;
  // Smallest block: twice the longest line the scan reads, so every block holds a line start.
  static constexpr int kMinBlockSize = 2002;
  // Characters of one line read by the scan and by the block loader (longer
  // lines are taken as several, the same way by both, so they always agree).
  static constexpr int kLineChars = 999;
  // Widest line the viewer scrolls to.
  static constexpr int kWidth = 1001;

  // Scans fileName with blocks of max(blockSize, 2002) bytes; topLine is set from startOffset.
  VFileLines(int capacity, const char* fileName, int blockSize, uint32_t startOffset);
  VFileLines(const VFileLines&) = delete;
  VFileLines& operator=(const VFileLines&) = delete;

  // With all set, the lines of the file; otherwise the lines now loaded.
  uint32_t count(bool all) const { return all ? total_ : static_cast<uint32_t>(size()); }
  // Text of line i (the last line when i is beyond it), loading its block if needed.
  const std::string& at(uint32_t i);
  // False when the file was not readable or has too many lines.
  bool valid() const { return valid_; }
  // Line numbers where each block begins.
  const std::vector<uint32_t>& blockIndex() const { return blockIndex_; }
  // Index of the block now loaded.
  uint32_t currentBlock() const { return currentBlock_; }
  // Number of blocks read from the file so far (for tests of the paging).
  uint32_t blockLoads() const { return blockLoads_; }
  int width() const { return kWidth; }

  uint32_t topLine{0};  // first line that starts at or after the start offset

 private:
  bool scan(uint32_t startOffset);
  void loadBlock(uint32_t k);
  void setBounds();

  std::vector<uint32_t> blockIndex_;
  std::vector<uint32_t> blockOffset_;  // byte offset of each block's first line
  int blockSize_;
  bool valid_{true};
  const char* fileName_;
  uint32_t currentBlock_{0};
  uint32_t firstLine_{0};
  uint32_t nextFirstLine_{0};
  GedFileHandle stream_;  // open for the block loads
  uint32_t total_{0};
  uint32_t blockLoads_{0};
  std::string empty_;
};
