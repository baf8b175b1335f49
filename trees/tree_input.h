// The GEDCOM file as the family-tree engine reads it: lines of at most
// TREE_LINE_MAX bytes from any offset. Reads go through a few cached pages
// of the file, so positioning costs nothing and a jump back is free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// True when both paths name one existing file.
bool treeSameFile(const char* a, const char* b);
// True when both paths name the same place, whether or not a file is there.
bool treeSamePath(const char* a, const char* b);

class TreeInput {
 public:
  // Opens path for reading (error 410 when that fails; then ok() is false).
  explicit TreeInput(const char* path);
  ~TreeInput();
  TreeInput(const TreeInput&) = delete;
  TreeInput& operator=(const TreeInput&) = delete;

  bool ok() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  uint64_t tell() const { return pos_; }
  void seek(uint64_t offset) { pos_ = offset; }
  // Reads the next line with its ending into line (TREE_LINE_SIZE bytes), NUL-terminated;
  // its length, 0 at the end of the file.
  size_t readLine(char* line);
  // True when the line read last continues a physical line longer than TREE_LINE_MAX:
  // such a piece is copied but never tested as a line of its own.
  bool piece() const { return piece_; }
  // Passes the line at the position and every following line of a greater level
  // (empty lines between them included), as the record reader would read them.
  void skipRecordPart();
  // True at the end of the file.
  bool atEnd();

 private:
  struct Page {
    uint64_t number = UINT64_MAX;
    size_t length = 0;
    uint64_t lastUse = 0;
    std::vector<char> bytes;
  };
  // The byte at the position, or -1 at the end; does not move.
  int peek();
  const Page* pageAt(uint64_t offset);
  // Level of the physical line at offset (-1 without one) and the offset after it.
  int physicalLineLevel(uint64_t offset, uint64_t* next);

  FILE* file_ = nullptr;
  int fd_ = -1;
  uint64_t pos_ = 0;
  uint64_t useClock_ = 0;
  bool piece_ = false;
  std::vector<Page> pages_;
  Page* last_ = nullptr;  // the page used last
};
