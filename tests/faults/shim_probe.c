/* Tries one file operation the way the engine does and prints what happened,
 * so the fault driver can check that the shim really bites.
 *   shim_probe stdio-write PATH BYTES   fopen "w+b", fwrite, fclose
 *   shim_probe stdio-read PATH          fopen "rb", getc to the end, ferror
 *   shim_probe fd-write PATH BYTES      open, write, close
 *   shim_probe temp TEMPLATE            mkstemp, then unlink it
 *   shim_probe temp-stdio TEMPLATE N    mkstemps, fdopen "w+b", fwrite N bytes, fclose, unlink
 *   shim_probe free PATH                statvfs: free bytes
 *   shim_probe fileno PATH              fopen "rb", fstat(fileno): size
 * Output: one line "ok N" or "fail ERRNO-NAME"; exit status 0 either way. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static int fail(int err) {
  printf("fail %s\n", strerrorname_np(err));
  return 0;
}

static int stdio_write(const char* path, long bytes) {
  FILE* f = fopen(path, "w+b");
  if (!f) return fail(errno);
  long done = 0;
  char chunk[100];
  memset(chunk, 'x', sizeof chunk);
  while (done < bytes) {
    size_t n = fwrite(chunk, 1, bytes - done < 100 ? (size_t)(bytes - done) : 100, f);
    done += (long)n;
    if (n == 0) break;
  }
  int flushed = fflush(f);
  int err = errno;
  int closed = fclose(f);
  if (flushed != 0 || closed != 0) return fail(err ? err : errno);
  printf("ok %ld\n", done);
  return 0;
}

static int stdio_read(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return fail(errno);
  long n = 0;
  while (getc(f) != EOF) n++;
  int err = errno;
  if (ferror(f)) return fail(err);
  fclose(f);
  printf("ok %ld\n", n);
  return 0;
}

static int fd_write(const char* path, long bytes) {
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fail(errno);
  char* buf = calloc(1, (size_t)bytes + 1);
  ssize_t n = write(fd, buf, (size_t)bytes);
  int err = errno;
  free(buf);
  close(fd);
  if (n < 0) return fail(err);
  printf("ok %zd\n", n);
  return 0;
}

static int temp(const char* tmpl) {
  char name[4096];
  snprintf(name, sizeof name, "%s", tmpl);
  int fd = mkstemp(name);
  if (fd < 0) return fail(errno);
  ssize_t n = write(fd, "abc", 3);
  int err = errno;
  close(fd);
  unlink(name);
  if (n < 0) return fail(err);
  printf("ok %zd\n", n);
  return 0;
}

static int temp_stdio(const char* tmpl, long bytes) {
  char name[4096];
  snprintf(name, sizeof name, "%s", tmpl);
  int fd = mkstemps(name, 0);
  if (fd < 0) return fail(errno);
  FILE* f = fdopen(fd, "w+b");
  if (!f) return fail(errno);
  char* buf = calloc(1, (size_t)bytes + 1);
  size_t n = fwrite(buf, 1, (size_t)bytes, f);
  int flushed = fflush(f);
  int err = errno;
  free(buf);
  fclose(f);
  unlink(name);
  if (n < (size_t)bytes || flushed != 0) return fail(err);
  printf("ok %zu\n", n);
  return 0;
}

static int free_space(const char* path) {
  struct statvfs st;
  if (statvfs(path, &st) != 0) return fail(errno);
  printf("ok %llu\n", (unsigned long long)st.f_bavail * st.f_frsize);
  return 0;
}

static int fileno_size(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return fail(errno);
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return fail(errno);
  fclose(f);
  printf("ok %lld\n", (long long)st.st_size);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* op = argv[1];
  long n = argc > 3 ? atol(argv[3]) : 0;
  if (!strcmp(op, "stdio-write")) return stdio_write(argv[2], n);
  if (!strcmp(op, "stdio-read")) return stdio_read(argv[2]);
  if (!strcmp(op, "fd-write")) return fd_write(argv[2], n);
  if (!strcmp(op, "temp")) return temp(argv[2]);
  if (!strcmp(op, "free")) return free_space(argv[2]);
  if (!strcmp(op, "temp-stdio")) return temp_stdio(argv[2], n);
  if (!strcmp(op, "fileno")) return fileno_size(argv[2]);
  return 2;
}
