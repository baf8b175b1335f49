#include "index/file_ops.h"

#include <unistd.h>

#include <cerrno>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"

namespace {

constexpr int16_t kErrOpen = 409;
constexpr int16_t kErrStream = 410;

}  // namespace

FILE* gedhash_fopen(const char* path, const char* mode) {
  errno = EINVAL;
  FILE* stream = path && mode ? std::fopen(path, mode) : nullptr;
  int err = errno;
  if (!stream) ged_error_because(kErrStream, ged_failure("opening", path ? path : "(no name)", err));
  return stream;
}

int gedhash_create_temp(std::string* path, stirpex::core::Reporter* reporter) {
  path->clear();
  int fd = ged_temp_create(ged_absolute_path("GDH"), "", 0600, path);
  if (fd < 0) {
    int err = errno;
    std::string reason = ged_failure("creating the index file", ged_absolute_path("GDHXXXXXX"), err);
    if (reporter)
      ged_error_because(*reporter, kErrOpen, reason);
    else
      ged_error_because(kErrOpen, reason);
    return -1;
  }
  return fd;
}
