// What tells that a file read by a job is still the file it began with: the file
// itself (device and inode, so a file put in its place by a rename is another),
// its size and its last change. A job notes it when it starts and compares it when
// it ends and wherever a read meets an end it did not expect; a difference stops
// the job with sourceChangedError, since offsets taken from the old bytes (the
// index, a tree's records) no longer name the same lines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/errors.h"

namespace stirpex::core {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t size = 0;
  int64_t changedNs = 0;  // the last change of its content (mtime), in nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path now, or none when it cannot be had (it is gone).
std::optional<FileIdentity> fileIdentity(const std::string& path);
// The identity of the open file fd now, or none.
std::optional<FileIdentity> fileIdentity(int fd);

// The error that stops a job whose source changed under it: the file named, the job's
// outputs left as they were; the program goes on, the batch companion ends with 255.
Error sourceChangedError(const std::string& path);

// Throws sourceChangedError(path) unless the file at path is still noted, or the reason it
// cannot be had when it is gone (nothing when nothing was noted).
void checkUnchanged(const std::string& path, const std::optional<FileIdentity>& noted);

}  // namespace stirpex::core
