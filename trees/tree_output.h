// Writing the engine's output files (the report, splitall.in, splitall.out,
// a new GEDCOM file, each split-all file) whole or not at all.
//
// A TreeOutput is written under a temporary name in the output's own folder
// (NAME.XXXXXX, six random characters; created exclusively, never through a
// link), then flushed to the disk, closed and renamed into place. Until then
// the temporary file is tracked (core/cleanup.h): a failed or stopped run, a
// fatal error and an ending signal remove it, and an earlier file of the name
// stays exactly as it was. The rename replaces a link of the name itself,
// never what it points to. A name that is a device or a pipe (/dev/null) is
// written directly, as nothing can be put in its place.
//
// A write or a close that fails ends the run with a message that says which
// file and why, so that no short file is taken for a finished one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stirpex::trees {

// While it lives, an exclusive lock on a folder, which every run takes to put outputs that
// belong together into their names in it: another run's pair never interleaves with its
// own. Where the folder cannot be locked, nothing is.
class TreeFolderLock {
 public:
  explicit TreeFolderLock(const char* folder);
  ~TreeFolderLock();
  TreeFolderLock(const TreeFolderLock&) = delete;
  TreeFolderLock& operator=(const TreeFolderLock&) = delete;

 private:
  int fd_;
};

// A stream being written and the name its failures give ("writing NAME: ..."); its owner (a
// TreeOutput or a TreeTempFile) keeps both alive while it is written.
struct TreeStream {
  FILE* file = nullptr;
  const std::string* name = nullptr;  // null: "a file"
  explicit operator bool() const { return file != nullptr; }
};

class TreeOutput {
 public:
  TreeOutput() = default;
  // Removes the temporary file unless the output was committed.
  ~TreeOutput();
  TreeOutput(const TreeOutput&) = delete;
  TreeOutput& operator=(const TreeOutput&) = delete;

  // Starts the output that is to be named path. False after error 410 with what failed
  // ("creating tree.out: Permission denied") when its file cannot be made.
  bool open(const std::string& path);
  // The stream to write (binary, fully buffered), named as the output; null before open.
  TreeStream stream() const { return {stream_, &shown_}; }
  // The name the output is to have.
  const std::string& path() const { return path_; }
  // Names the output in its messages as name rather than by its path (a file that is given
  // its own name later, with others).
  void showAs(const std::string& name);
  // Puts an encoding stream in front of the file: encode is given the file's stream, which
  // it closes with its own, and returns the stream to write (the one given when there is
  // nothing to encode), or null, the file's stream closed, when it cannot. False then, and
  // the output is given up.
  bool encodeWith(const std::function<FILE*(FILE*)>& encode);
  // A new stream that reads the file from its start, even after the output is committed and
  // its name taken by another file; null when it is written directly, or after error 410 with
  // what failed when it cannot be opened.
  FILE* reader();
  // Flushes, syncs and closes the file ("Fatal error closing a file" and what failed, fatal,
  // when that fails); it is then complete, but has not its name yet. Throws GedJobStopped
  // first when a stop was requested (checkStop).
  void finish();
  // Finishes the file, then gives it its name, replacing what had it.
  void commit();
  // As commit, but takes the first name nameOf(*next), nameOf(*next + 1)... below count that
  // nothing has, never replacing anything; *next ends past it. The name, or "" when none is free.
  std::string commitFree(const std::function<std::string(long)>& nameOf, long* next, long count);

 private:
  // Removes the temporary file, if any.
  void discard();

  std::string path_;  // the name the output is to have
  std::string shown_;  // the name of the messages: path_ unless shown as another
  std::string temp_;  // absolute path of the temporary file; empty when written directly
  FILE* stream_ = nullptr;
  // The buffers of the file's stream and of an encoding stream in front of it; they outlive
  // the streams, which are closed before the object goes.
  std::unique_ptr<char[]> fileBuffer_, encoderBuffer_;
  int syncFd_ = -1;  // the file's own descriptor while an encoding stream is in front
  bool direct_ = false;    // written into path itself (a device or a pipe)
  bool encoded_ = false;   // an encoding stream stands in front of the file
  bool finished_ = false;  // flushed and closed whole
};

// Outputs written whole that wait to be given their names together with the later outputs
// of one run (commit each, in order).
using HeldOutputs = std::vector<std::unique_ptr<TreeOutput>>;

// Writes length bytes; "fwrite error in efwrite\n" and what failed (fatal) when fewer are stored.
void treeWrite(TreeStream out, const void* bytes, size_t length);
inline void treeWrite(TreeStream out, const std::string& text) { treeWrite(out, text.data(), text.size()); }
// Reads up to size bytes at offset of the descriptor fd of the file name, fewer only at its
// end; message and what failed (fatal) when a read fails.
size_t treeReadAt(int fd, void* buffer, size_t size, uint64_t offset, const char* message, const std::string& name);
// Closes the file; "Fatal error closing a file" and what failed (fatal) when a write failed
// or the close does.
void treeClose(TreeStream out);
// Throws the fatal error of message and, on a line of its own, what failed ("writing
// tree.out: No space left on device"); a message that ends with a line feed keeps one at
// the end.
[[noreturn]] void treeFail(const char* message, const char* verb, const std::string& what, int err);
// Gives the file from the name to, which must not exist, never replacing anything; false with
// errno set (EEXIST when taken).
bool treePlaceExclusive(const std::string& from, const std::string& to);
// The message of a rename that fails.
inline constexpr char TREE_MSG_RENAME[] = "Fatal Error.  Could not rename temporary file";

}  // namespace stirpex::trees
