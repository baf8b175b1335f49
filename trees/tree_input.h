// The GEDCOM file as the family-tree engine reads it, with its continuation
// volumes: lines of at most TREE_LINE_MAX bytes from any place. Reads go
// through a cache of pages of the files (TREE_INPUT_PAGES of TREE_INPUT_PAGE_SIZE
// bytes, each page at a slot of its own number), so positioning costs nothing,
// a jump back to a record read lately is free, and memory stays bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_identity.h"
#include "index/index_entry.h"
#include "trees/large_buffer.h"

namespace stirpex::trees {

// A place in the GEDCOM file (see makePlace): the volumes read as one file joined in their
// order: reading on at the end of a volume goes on at the start of the next, and no position
// is left at a volume's end that has a next.
constexpr uint64_t TREE_NO_PLACE = index::GED_NO_PLACE;
constexpr uint64_t treePlace(int16_t volume, uint64_t offset) { return index::makePlace(volume, offset); }
constexpr int16_t treePlaceVolume(uint64_t place) { return index::placeVolume(place); }
constexpr uint64_t treePlaceOffset(uint64_t place) { return index::placeOffset(place); }

// True when both paths name one existing file.
bool treeSameFile(const char* a, const char* b);
// True when both paths name the same place, whether or not a file is there.
bool treeSamePath(const char* a, const char* b);
// True when path is, or is named as, a continuation volume of the GEDCOM file gedFileName:
// NAME.G00, NAME.G01... (any case) beside it, or the same file as an existing volume.
bool treeIsVolumeOf(const char* path, const char* gedFileName);

constexpr uint64_t TREE_INPUT_PAGE_SIZE = 8192;
constexpr size_t TREE_INPUT_PAGES = 1024;
// Pages read at most by one read of the file.
constexpr size_t TREE_INPUT_READ_PAGES = 8;

class TreeInput {
 public:
  // Opens path, the base file, for reading (error 410 when that fails; then ok() is false),
  // with a cache of pages pages (at least TREE_INPUT_READ_PAGES). Its volumes are opened when
  // first read.
  explicit TreeInput(const char* path, size_t pages = TREE_INPUT_PAGES);
  ~TreeInput();
  TreeInput(const TreeInput&) = delete;
  TreeInput& operator=(const TreeInput&) = delete;

  bool ok() const { return fd_ >= 0; }
  // From now on a read error ends the input as its end would, and failed() tells of it, in
  // place of ending the run with its message: for an input read on a thread of its own.
  void failQuietly() { quiet_ = true; }
  // True when a read failed since failQuietly.
  bool failed() const { return failed_; }
  // The path of the base file, as given.
  const std::string& path() const { return basePath_; }
  int descriptor() const { return fd_; }
  uint64_t tell() const { return pos_; }
  void seek(uint64_t offset) { pos_ = offset; }
  // Reads the next line with its ending into line (TREE_LINE_SIZE bytes), NUL-terminated;
  // its length, 0 at the end of the file.
  size_t readLine(char* line);
  // As readLine, but a line that lies in one page of the cache is left there: *text points at
  // its bytes (not NUL-terminated, valid until the next read); any other is read into line
  // (TREE_LINE_SIZE bytes) and *text points there.
  size_t viewLine(char* line, const char** text);
  // Copies the next n bytes (fewer only at the end of the file) into out, across pages and
  // volumes, and moves past them; the bytes copied.
  size_t readBytes(char* out, size_t n) { return take(out, n); }
  // True when the line read last continues a physical line longer than TREE_LINE_MAX:
  // such a piece is copied but never tested as a line of its own.
  bool piece() const { return piece_; }
  // Passes the line at the position and every following line of a greater level
  // (empty lines between them included), as the record reader would read them.
  void skipRecordPart();
  // True at the end of the file.
  bool atEnd();
  // The start of the physical line whose level digit is at place: place less the blanks
  // before it.
  uint64_t lineStart(uint64_t place);
  // Throws (core/file_identity.h) when the base file is no longer the one opened, of the
  // size it had then: for a job before it puts its outputs in place. A read that meets the
  // file's end elsewhere than at that size throws the same at once.
  void checkUnchanged() const;

 private:
  // The line at the position when it lies inside one cached page with the byte after it
  // there: its length, *text at its bytes in the page, the position past it; 0 otherwise.
  size_t lineInPage(const char** text);
  // readLine for a line that may run across pages or volumes, or end the file.
  size_t readLineAcross(char* line);
  struct Page {
    uint64_t number = UINT64_MAX;
    size_t length = 0;
  };
  // The byte at the position, or -1 at the end; does not move.
  int peek();
  // Copies up to n bytes from the position on into out (null: none copied), across pages
  // and volumes, and moves past them; the bytes taken, fewer only at the end of the file.
  size_t take(char* out, size_t n);
  const Page* pageAt(uint64_t offset);
  // The slot of page number.
  size_t slotOf(uint64_t number) const { return (number ^ (number >> 32)) % pages_.size(); }
  // At the end of a volume that has a next one, moves to that volume's start; true then.
  bool crossVolume();
  // The volume after volume v (skipping one that is the base file itself), or INT16_MIN.
  int16_t volumeAfter(int16_t volume);
  // Descriptor of volume v (-1 the base file), opened when first asked for; -1 without one.
  int volumeDescriptor(int16_t volume);
  // Level of the physical line at offset (-1 without one) and the offset after it.
  int physicalLineLevel(uint64_t offset, uint64_t* next);

  FILE* file_ = nullptr;
  int fd_ = -1;
  std::optional<core::FileIdentity> opened_;           // of the base file when opened
  std::string basePath_;
  std::vector<FILE*> volumes_;  // volume v at v; null until opened
  std::vector<int32_t> after_;  // at v + 1: the volume after v, INT16_MIN none, INT32_MIN unknown
  uint64_t pos_ = 0;
  bool piece_ = false;
  bool quiet_ = false;
  bool failed_ = false;
  std::vector<Page> pages_;
  // The pages' bytes, page i at i * TREE_INPUT_PAGE_SIZE (left unset: memory is taken only
  // as pages are read).
  TreeLargeBuffer bytes_;
  Page* last_ = nullptr;     // the page used last
  // Bytes of page slot i.
  const char* pageBytes(const Page* page) const {
    return bytes_.get() + (page - pages_.data()) * TREE_INPUT_PAGE_SIZE;
  }
};

}  // namespace stirpex::trees
