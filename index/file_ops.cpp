// File operations of the index layer that report their failures through ged_error.
#include "index/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "index/hash_table.h"

// Wraps the system's file calls so that a failure is reported with the file's name and the reason,
// and recorded in gedhash_op_result. Opening a handle registers its name, failure messages look it
// up, and closing drops it. The flag is only ever cleared here, so a caller sets it to 1 before a
// new operation and tests it after its steps, as gedhash_init_file does.
int gedhash_op_result = 1;

namespace {

enum : int16_t {
  kErrSeek = 401,
  kErrRead = 402,
  kErrWrite = 408,
  kErrOpen = 409,
  kErrStream = 410,
  kErrClose = 416,
};

std::map<int, std::string>& handleNames() {
  static std::map<int, std::string> names;
  return names;
}

// Reports code with why it failed and marks the running operation failed.
void fail(int16_t code, const std::string& reason) {
  ged_error_because(code, reason);
  gedhash_op_result = 0;
}

}  // namespace

void gedhash_name_handle(int handle, const std::string& path) { handleNames()[handle] = path; }

// A handle without a registered name still gets a usable text, such as "handle 7".
std::string gedhash_handle_failure(const char* verb, int handle, int err) {
  auto it = handleNames().find(handle);
  std::string name = it != handleNames().end() ? it->second : "handle " + std::to_string(handle);
  return ged_failure(verb, "the index file " + name, err);
}

int gedhash_open(const char* path, int access, int permissions) {
  int handle = ::open(path, access, permissions);
  if (handle == -1) {
    // Copied at once, because building the message can change errno.
    int err = errno;
    fail(kErrOpen, ged_failure("opening", path, err));
    return handle;
  }
  gedhash_name_handle(handle, path);
  return handle;
}

FILE* gedhash_fopen(const char* path, const char* mode) {
  // Gives a null path or mode, for which fopen is not called, the reason "invalid argument"
  // instead of a stale one.
  errno = EINVAL;
  FILE* stream = path && mode ? std::fopen(path, mode) : nullptr;
  int err = errno;
  if (!stream) fail(kErrStream, ged_failure("opening", path ? path : "(no name)", err));
  return stream;
}

long gedhash_read(int handle, void* buffer, size_t count) {
  // Only -1 counts as failure. A short count, or 0 at the end of the file, is returned unreported,
  // so the caller must compare it with count.
  long n = ::read(handle, buffer, count);
  if (n == -1) {
    int err = errno;
    fail(kErrRead, gedhash_handle_failure("reading", handle, err));
  }
  return n;
}

long gedhash_write(int handle, const void* buffer, size_t count) {
  long n = ::write(handle, buffer, count);
  if (n == -1) {
    int err = errno;
    fail(kErrWrite, gedhash_handle_failure("writing", handle, err));
  }
  return n;
}

long gedhash_pread(int handle, void* buffer, size_t count, uint32_t offset) {
  long n = ::pread(handle, buffer, count, static_cast<off_t>(offset));
  if (n == -1) {
    int err = errno;
    fail(kErrRead, gedhash_handle_failure("reading", handle, err));
  }
  return n;
}

long gedhash_pwrite(int handle, const void* buffer, size_t count, uint32_t offset) {
  // Leaves the handle's file position alone; a short write is returned unreported, which is why
  // gedhash_write_header checks the full size.
  long n = ::pwrite(handle, buffer, count, static_cast<off_t>(offset));
  if (n == -1) {
    int err = errno;
    fail(kErrWrite, gedhash_handle_failure("writing", handle, err));
  }
  return n;
}

int gedhash_seek(int handle, long offset, int origin) {
  if (::lseek(handle, static_cast<off_t>(offset), origin) == static_cast<off_t>(-1)) {
    int err = errno;
    fail(kErrSeek, gedhash_handle_failure("seeking in", handle, err));
    return -1;
  }
  return 1;
}

int gedhash_close_file(int handle) {
  int r = ::close(handle);
  int err = errno;
  if (r == -1) fail(kErrClose, gedhash_handle_failure("closing", handle, err));
  // Dropped after the message that needs it, and even when close failed, since the system may give
  // the number to another file.
  handleNames().erase(handle);
  return r;
}

int gedhash_create_temp(std::string* path) {
  path->clear();
  int fd = ged_temp_create(ged_absolute_path("GDH"), "", 0600, path);
  if (fd == 0) {  // 0 means memory mode in a table record: move the handle
    // If no descriptor from 3 up is free, moved is -1 and the cleanup below removes the file.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  if (fd < 0) {
    int err = errno;
    if (!path->empty()) {  // made, but no descriptor could be moved off 0
      ::unlink(path->c_str());
      ged_temp_untrack(*path);
      path->clear();
    }
    fail(kErrOpen, ged_failure("creating the index file", ged_absolute_path("GDHXXXXXX"), err));
    return -1;
  }
  gedhash_name_handle(fd, *path);
  return fd;
}
