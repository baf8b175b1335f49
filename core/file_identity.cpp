/*
 * Takes a snapshot of a file's device, inode, size and modification time, and throws when a later
 * snapshot differs. The path and descriptor lookups share one conversion, so a value noted from an
 * open file can be compared with one taken by name.
 */
#include "core/file_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/charset.h"

namespace stirpex::core {

namespace {

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size),
                      int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

std::optional<FileIdentity> fileIdentity(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return identityOf(st);
}

Error sourceChangedError(const std::string& path) {
  return Error(decodeToUtf8(path.c_str(), GedCharset::Utf8) + " changed while it was read.", Error::Kind::Unsound);
}

void checkUnchanged(const std::string& path, const std::optional<FileIdentity>& noted) {
  if (!noted) return;
  // When this is empty, errno still holds the reason stat gave, which the next throw reports; no
  // other call may come between.
  std::optional<FileIdentity> now = fileIdentity(path);
  // A file that is gone says why it cannot be had.
  if (!now) throw Error(openFailedText("opening", path, errno), Error::Kind::Unsound);
  if (now != noted) throw sourceChangedError(path);
}

}  // namespace stirpex::core
