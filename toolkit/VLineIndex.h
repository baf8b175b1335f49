// Where the lines of a text file start, without holding them: the sparse
// layout behind every file and record window. One scan with large reads notes
// the byte offset of every kBlockLines-th line (so the index grows with the
// number of blocks, never with the number of lines); the scan runs in steps,
// so a window can draw its first lines before a long file is read through,
// and whoever needs a line further on scans up to it at once.
//
// Line rule (the scan and every reader of lines agree on it): a line ends at
// its newline, which belongs to it; a line of more than kLineChars characters
// is taken as several of kLineChars (a newline right after a full piece still
// belongs to that piece); a last line without a newline counts when it holds
// a character.
//
// How to use it:
//   auto index = VLineIndex::open(path, maxLines);  // shared while the file is unchanged; null if unreadable
//   index->scanFor(std::chrono::milliseconds{10});   // between events, until scanned()
//   index->scanToLine(i); index->blockStart(i / kBlockLines) ...
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/line_scan.h"

namespace stirpex::toolkit {

// One line as the line rule cuts it from a run of bytes.
using VLineSpan = core::LineSpan;

class VLineIndex {
 public:
  // Characters of one line; longer lines are taken as several.
  static constexpr size_t kLineChars = 999;
  // The line rule: lines end at LF, pieces of kLineChars take a newline right after them.
  static constexpr core::LineRule kLineRule{false, kLineChars, kLineChars + 1};
  // Lines of one block: the index notes where each block's first line starts.
  static constexpr uint32_t kBlockLines = 512;
  // Bytes one read of the scan takes.
  static constexpr size_t kScanChunk = size_t{1} << 20;

  // The index of the file at path, shared with the other views of it while its
  // identity (device, inode, size, modification time) is unchanged; null when
  // it cannot be opened. maxLines: the scan counts no line beyond it.
  static std::shared_ptr<VLineIndex> open(const std::string& path, uint32_t maxLines);
  // An index of its own over the file from the line that starts at offset from on (its
  // line 0), for a view that shows a part far beyond the shared scan; null when it cannot
  // be opened.
  static std::unique_ptr<VLineIndex> openFrom(const std::string& path, uint32_t maxLines, uint64_t from);
  VLineIndex(const VLineIndex&) = delete;
  VLineIndex& operator=(const VLineIndex&) = delete;
  ~VLineIndex();

  // The line at p, of which avail bytes are at hand (eof: no more follow).
  static VLineSpan splitLine(const char* p, size_t avail, bool eof) {
    return core::cutLine(p, avail, eof, kLineRule);
  }

  // Scans on for about that long; true while some of the file is still unscanned.
  bool scanFor(std::chrono::milliseconds budget);
  // Scans until line i is counted (or the file ends).
  void scanToLine(uint32_t i);
  // Scans until the line holding byte offset is counted (or the file ends).
  void scanToOffset(uint64_t offset);
  // Scans the rest of the file.
  void scanAll();
  // True when the whole file has been scanned.
  bool scanned() const { return done_; }
  // True when the scan stopped at maxLines with more of the file left.
  bool overflowed() const { return overflowed_; }

  // Lines counted so far (all of them once scanned()).
  uint32_t lines() const { return lines_; }
  // Lines the file is likely to have: exact once scanned, else projected from the part scanned.
  uint32_t estimatedLines() const;
  // Byte offset where block k's first line starts (k a block noted so far).
  uint64_t blockStart(uint32_t k) const { return blockStart_[k]; }
  // The block holding the line that starts at or before offset (offset within the part scanned).
  uint32_t blockOfOffset(uint64_t offset) const;
  // Where the scan began and how far it has come.
  uint64_t scanStart() const { return base_; }
  uint64_t scannedTo() const { return lineStart_; }

  // Reads up to len bytes at offset; the bytes read (0 at the end or on an error).
  size_t read(uint64_t offset, char* buffer, size_t len) const;
  // True when the name now leads to another file, or the file was changed since it was opened.
  bool changedOnDisk() const;

 private:
  bool sameAs(const struct stat& st) const;
  VLineIndex(std::string path, int fd, const struct stat& st, uint32_t maxLines, uint64_t from);
  // Opens the file for an index (null when it cannot be opened or is a folder).
  static std::unique_ptr<VLineIndex> make(const std::string& path, uint32_t maxLines, uint64_t from);
  // Scans one read's worth; false once the whole file is scanned.
  bool scanChunk();
  void finish();

  std::string path_;
  int fd_;
  dev_t dev_;
  ino_t ino_;
  uint64_t size_;
  int64_t mtimeNs_;
  uint32_t maxLines_;
  uint64_t base_;  // where line 0 starts

  std::vector<uint64_t> blockStart_;  // offset of line k * kBlockLines
  uint32_t lines_{0};
  bool done_{false};
  bool overflowed_{false};
  uint64_t lineStart_{0};        // where the line being scanned starts
  std::vector<char> buffer_;     // the scan's read buffer, released when the scan is done
  size_t bufferHave_{0};         // bytes in it, from lineStart_ on
  bool eof_{false};
};

}  // namespace stirpex::toolkit
