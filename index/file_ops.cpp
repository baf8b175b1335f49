// File operations of the index layer that report their failures through ged_error.
#include "index/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "index/hash_table.h"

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

// Reports code and marks the running operation failed.
void fail(int16_t code) {
  ged_error(code, nullptr);
  gedhash_op_result = 0;
}

}  // namespace

int gedhash_open(const char* path, int access, int permissions) {
  int handle = ::open(path, access, permissions);
  if (handle == -1) fail(kErrOpen);
  return handle;
}

FILE* gedhash_fopen(const char* path, const char* mode) {
  FILE* stream = path && mode ? std::fopen(path, mode) : nullptr;
  if (!stream) {
    if (path) ged_error_detail(std::string(path) + ": " + std::strerror(errno));
    fail(kErrStream);
  }
  return stream;
}

long gedhash_read(int handle, void* buffer, size_t count) {
  long n = ::read(handle, buffer, count);
  if (n == -1) fail(kErrRead);
  return n;
}

long gedhash_write(int handle, const void* buffer, size_t count) {
  long n = ::write(handle, buffer, count);
  if (n == -1) fail(kErrWrite);
  return n;
}

long gedhash_pread(int handle, void* buffer, size_t count, uint32_t offset) {
  long n = ::pread(handle, buffer, count, static_cast<off_t>(offset));
  if (n == -1) fail(kErrRead);
  return n;
}

long gedhash_pwrite(int handle, const void* buffer, size_t count, uint32_t offset) {
  long n = ::pwrite(handle, buffer, count, static_cast<off_t>(offset));
  if (n == -1) fail(kErrWrite);
  return n;
}

int gedhash_seek(int handle, long offset, int origin) {
  if (::lseek(handle, static_cast<off_t>(offset), origin) == static_cast<off_t>(-1)) {
    fail(kErrSeek);
    return -1;
  }
  return 1;
}

int gedhash_close_file(int handle) {
  int r = ::close(handle);
  if (r == -1) fail(kErrClose);
  return r;
}
