/*
 * Opens index streams and creates temporary index files; a failed call is raised as an error built
 * from the file's name and the saved errno, and the caller still gets null or -1.
 */
#include "index/file_ops.h"

#include <unistd.h>

#include <cerrno>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

constexpr int16_t kErrOpen = 409;
constexpr int16_t kErrStream = 410;

}  // namespace

FILE* openIndexFile(const char* path, const char* mode) {
  // A null path or mode skips fopen, so this preset becomes the reason reported.
  errno = EINVAL;
  FILE* stream = path && mode ? std::fopen(path, mode) : nullptr;
  int err = errno;
  if (!stream) raiseErrorBecause(kErrStream, failureText("opening", path ? path : "(no name)", err));
  return stream;
}

int createIndexTemp(std::string* path, core::Reporter* reporter) {
  path->clear();
  int fd = createTemp(absolutePath("GDH"), "", 0600, path);
  if (fd < 0) {
    // Taken before the strings below are built, since allocating them may change errno.
    int err = errno;
    std::string reason = failureText("creating the index file", absolutePath("GDHXXXXXX"), err);
    if (reporter)
      raiseErrorBecause(*reporter, kErrOpen, reason);
    else
      raiseErrorBecause(kErrOpen, reason);
    return -1;
  }
  return fd;
}

}  // namespace stirpex::index
