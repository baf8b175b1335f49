/*
 * Keeps a temporary file as a path plus either a raw descriptor or the stream that took it over. A
 * path that is still set means the destructor must remove the file.
 */
#include "trees/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "trees/huge_sort.h"
#include "trees/tree_output.h"

using namespace stirpex::core;

namespace stirpex::trees {

TreeTempFile::TreeTempFile(const std::string& path, const char* name) {
  std::string sibling = absolutePath(siblingPath(path, name));
  size_t slash = sibling.rfind('/');
  size_t dot = sibling.rfind('.');
  // A dot counts only after the last slash: "/d/out.ged" gives 4, so ".ged" stays the ending,
  // while "/d.x/out" gives 0.
  size_t suffix = dot != std::string::npos && dot > slash ? sibling.size() - dot : 0;
  fd_ = createTemp(sibling.substr(0, sibling.size() - suffix), sibling.substr(sibling.size() - suffix),
                        0600, &path_);
  if (fd_ < 0) {
    int err = errno;
    char text[256];
    std::snprintf(text, sizeof text, "Error opening %.*s", 182, sibling.c_str());
    treeFail(text, "creating", sibling, err);
  }
}

TreeTempFile::~TreeTempFile() {
  if (stream_) std::fclose(stream_);
  if (fd_ >= 0) ::close(fd_);
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  untrackTemp(path_);
}

TreeStream TreeTempFile::stream(const char* mode) {
  // Later calls get the same stream, whatever mode they pass.
  if (stream_) return {stream_, &path_};
  stream_ = ::fdopen(fd_, mode);
  if (!stream_) throw core::Error("Error opening " + path_.substr(0, 182));
  // The stream owns the descriptor now; keeping it here would close it twice.
  fd_ = -1;
  return {stream_, &path_};
}

void TreeTempFile::close() {
  if (stream_) {
    FILE* file = stream_;
    // Cleared first, so that the destructor does not close the stream again if treeClose throws.
    stream_ = nullptr;
    treeClose({file, &path_});
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TreeTempFile::reopen() {
  close();
  fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    int err = errno;
    treeFail(("Error opening " + path_.substr(0, 182)).c_str(), "opening", path_, err);
  }
}

void TreeTempFile::moveTo(const std::string& path, const char* message) {
  close();
  if (::rename(path_.c_str(), path.c_str()) != 0) {
    int err = errno;
    treeFail(message ? message : TREE_MSG_RENAME, "renaming", path_ + " to " + path, err);
  }
  untrackTemp(path_);
  // With no path left, the destructor unlinks nothing.
  path_.clear();
}

}  // namespace stirpex::trees
