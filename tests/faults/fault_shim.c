/* Preloaded file-operation fault injector for the fault tests.
 *
 * Makes chosen file operations of the program under test fail, as a full
 * disk, an unreadable file or a read-only folder would. Controlled by the
 * environment (patterns are fnmatch globs; without a "/" they match the base
 * name, with one the absolute path):
 *
 *   STIRPEX_FAULT_WRITE=GLOB        writes to matching files fail ...
 *   STIRPEX_FAULT_WRITE_AFTER=N     ... once N bytes were written to them (default 0)
 *   STIRPEX_FAULT_WRITE_ERRNO=E     errno of a failing write (default ENOSPC)
 *   STIRPEX_FAULT_READ=GLOB         reads of matching files fail with EIO ...
 *   STIRPEX_FAULT_READ_AFTER=N      ... once N bytes were read from them (default 0)
 *   STIRPEX_FAULT_CUT=GLOB          a matching file is cut short while it is read, as
 *                                   another program may do: ...
 *   STIRPEX_FAULT_CUT_AFTER=N       ... once N bytes were read from it (all its opens) ...
 *   STIRPEX_FAULT_CUT_TO=M          ... to its first M bytes (default 0), once in a run
 *   STIRPEX_FAULT_CUT_ON_OPEN=GLOB  ... or, in place of CUT_AFTER, once a matching file is
 *                                   opened after it
 *   STIRPEX_FAULT_OPEN=GLOB         opening a matching file fails with EACCES
 *   STIRPEX_FAULT_OPEN_MODE=M       "read", "write" or "any" (default): which opens fail
 *   STIRPEX_FAULT_CLOSE=GLOB        closing a matching file reports EIO (it is closed)
 *   STIRPEX_FAULT_RO_DIR=DIR        DIR behaves as a read-only mount: opening for
 *                                   writing, creating, deleting and renaming in it fail (EROFS)
 *   STIRPEX_FAULT_FREE=N            file-system queries report N free bytes
 *   STIRPEX_FAULT_SLOW=GLOB         each write to a matching file first sleeps ...
 *   STIRPEX_FAULT_SLOW_US=N         ... N microseconds (default 1000), to interrupt it
 *   STIRPEX_FAULT_LOG=FILE          one line per injected fault is appended to FILE
 *
 * Stdio writes and reads do not pass through the interposable write/read
 * symbols, so a stream on a watched file is replaced by a cookie stream whose
 * operations run through this shim; fileno() on it gives the real descriptor.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Interposes on libc's file calls: each wrapper finds the libc function with dlsym, decides from
   the environment whether to fail, and otherwise forwards the call. Calls that open a file by a
   path the shim can make absolute pass through track(), which stores the path and the faults that
   match it in fds, indexed by descriptor. Reads, writes and closes then consult that entry through
   watched() instead of looking at names again. The two byte counters are shared by the whole
   process and are never reset, so the order of earlier transfers decides when a limit is reached.
   Streams on faulty files are routed back into the same read, write and close wrappers. */
#define MAX_FDS 1024
#define MAX_STREAMS 256

/* What is known of an open descriptor: its absolute path and which faults apply. */
typedef struct {
  int used;
  int write_fault;
  int read_fault;
  int close_fault;
  int slow;
  int cut;
  /* Made absolute at open time, so a later chdir() does not change what the log reports. */
  char path[PATH_MAX];
} FdInfo;

static FdInfo fds[MAX_FDS];
static long long bytes_written; /* to files under the write fault */
static long long bytes_read;    /* from files under the read fault */
static long long bytes_before_cut; /* read from files under the cut */
static int cut_done;
static char cut_path[PATH_MAX]; /* the file under the cut, once opened */

/* Cuts the file under the cut to its first CUT_TO bytes, once. */
static void cut_now(void);

/* Links a cookie stream to the descriptor beneath it, because libc has no descriptor to report for
   a stream made by fopencookie(). A slot is free when stream is NULL. */
typedef struct {
  FILE* stream;
  int fd;
} CookieStream;
static CookieStream streams[MAX_STREAMS];

/* REAL(name) is only a pointer that starts out NULL, so LOAD_REAL(name) has to run before it in
   every function that uses it. */
#define REAL(name) real_##name
#define DECLARE_REAL(ret, name, ...) static ret (*real_##name)(__VA_ARGS__)
/* RTLD_NEXT looks up the next definition after this library, which is what keeps a wrapper from
   finding itself. The store goes through void** because ISO C has no conversion from an object
   pointer to a function pointer. */
#define LOAD_REAL(name)                                          \
  do {                                                           \
    if (!real_##name) *(void**)&real_##name = dlsym(RTLD_NEXT, #name); \
  } while (0)

DECLARE_REAL(int, open, const char*, int, ...);
DECLARE_REAL(int, open64, const char*, int, ...);
DECLARE_REAL(int, openat, int, const char*, int, ...);
DECLARE_REAL(int, openat64, int, const char*, int, ...);
DECLARE_REAL(FILE*, fopen, const char*, const char*);
DECLARE_REAL(FILE*, fopen64, const char*, const char*);
DECLARE_REAL(FILE*, fdopen, int, const char*);
DECLARE_REAL(int, fileno, FILE*);
DECLARE_REAL(int, dup, int);
DECLARE_REAL(int, mkstemp, char*);
DECLARE_REAL(int, mkstemp64, char*);
DECLARE_REAL(int, mkostemp, char*, int);
DECLARE_REAL(int, mkostemp64, char*, int);
DECLARE_REAL(int, mkstemps, char*, int);
DECLARE_REAL(int, mkostemps, char*, int, int);
DECLARE_REAL(ssize_t, write, int, const void*, size_t);
DECLARE_REAL(ssize_t, pwrite, int, const void*, size_t, off_t);
DECLARE_REAL(ssize_t, pwrite64, int, const void*, size_t, off64_t);
DECLARE_REAL(ssize_t, writev, int, const struct iovec*, int);
DECLARE_REAL(ssize_t, read, int, void*, size_t);
DECLARE_REAL(ssize_t, pread, int, void*, size_t, off_t);
DECLARE_REAL(ssize_t, pread64, int, void*, size_t, off64_t);
DECLARE_REAL(int, close, int);
DECLARE_REAL(off64_t, lseek64, int, off64_t, int);
DECLARE_REAL(int, unlink, const char*);
DECLARE_REAL(int, unlinkat, int, const char*, int);
DECLARE_REAL(int, remove, const char*);
DECLARE_REAL(int, rename, const char*, const char*);
DECLARE_REAL(int, renameat, int, const char*, int, const char*);
DECLARE_REAL(int, renameat2, int, const char*, int, const char*, unsigned);
DECLARE_REAL(int, mkdir, const char*, mode_t);
DECLARE_REAL(int, statvfs, const char*, struct statvfs*);
DECLARE_REAL(int, fstatvfs, int, struct statvfs*);
DECLARE_REAL(int, statvfs64, const char*, struct statvfs64*);
DECLARE_REAL(int, fstatvfs64, int, struct statvfs64*);
DECLARE_REAL(int, statfs, const char*, struct statfs*);
DECLARE_REAL(int, fstatfs, int, struct statfs*);
DECLARE_REAL(int, statfs64, const char*, struct statfs64*);
DECLARE_REAL(int, fstatfs64, int, struct statfs64*);

/* ---- configuration ---- */

static const char* env(const char* name) {
  /* A variable that is set but empty counts as unset, so a test can switch a fault off by giving
     it an empty value. */
  const char* v = getenv(name);
  return v && *v ? v : NULL;
}

static long long env_number(const char* name, long long fallback) {
  const char* v = env(name);
  /* The fallback applies only to an unset or empty variable. Text without leading digits parses as
     0, not as the fallback. */
  return v ? strtoll(v, NULL, 10) : fallback;
}

/* Appends one line to the fault log, if one is named. */
static void log_fault(const char* op, const char* path, int err) {
  const char* log = env("STIRPEX_FAULT_LOG");
  if (!log) return;
  /* The log is written with the real functions. Through the wrappers, a glob such as "*" would
     also match the log file, and reporting a fault would inject another one and recurse. */
  LOAD_REAL(open);
  LOAD_REAL(write);
  LOAD_REAL(close);
  int fd = REAL(open)(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  char line[PATH_MAX + 64];
  int n = snprintf(line, sizeof line, "%s %s %s\n", op, path ? path : "-", strerror(err));
  /* snprintf returns the length the full line would have had, which can exceed the buffer. In that
     case only the bytes really stored are written, without the terminating zero. */
  if (n > 0) REAL(write)(fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
  REAL(close)(fd);
}

/* Absolute form of path (relative ones against the current directory). */
static void absolute(const char* path, char* out) {
  /* Only joins strings: "..", "." and symbolic links stay in the result. With the current
     directory /w, "a/../b" becomes "/w/a/../b", and that is the text a glob containing a slash is
     compared with. */
  if (path[0] == '/') {
    snprintf(out, PATH_MAX, "%s", path);
    return;
  }
  char cwd[PATH_MAX];
  /* Without a current directory, the result is simply "/" followed by the path. */
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  snprintf(out, PATH_MAX, "%s/%s", cwd, path);
}

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

/* True when the absolute path matches the glob in the named variable. */
static int matches(const char* var, const char* abs_path) {
  const char* glob = env(var);
  if (!glob) return 0;
  const char* subject = strchr(glob, '/') ? abs_path : base_name(abs_path);
  return fnmatch(glob, subject, 0) == 0;
}

/* True when the file at abs_path lies directly in the read-only directory. */
static int in_ro_dir(const char* abs_path) {
  const char* dir = env("STIRPEX_FAULT_RO_DIR");
  if (!dir) return 0;
  char want[PATH_MAX], parent[PATH_MAX], have[PATH_MAX];
  /* Both directories are resolved with realpath(), so symbolic links and ".." cannot make the same
     folder look different. A directory that does not exist refuses nothing. */
  if (!realpath(dir, want)) return 0;
  snprintf(parent, sizeof parent, "%s", abs_path);
  /* The parent is resolved rather than the file, because a file about to be created does not exist
     yet and realpath() would fail on it. */
  char* slash = strrchr(parent, '/');
  if (!slash) return 0;
  /* For a file in the root, such as "/x", the slash itself is the parent and has to stay. Cutting
     it off would leave an empty string. */
  if (slash == parent)
    slash[1] = 0;
  else
    *slash = 0;
  if (!realpath(parent, have)) return 0;
  /* Equality limits the fault to direct children: with DIR=/mnt/ro, the file /mnt/ro/f is refused
     but /mnt/ro/sub/f is not. */
  return strcmp(want, have) == 0;
}

/* Resolves path against the current directory, so callers that take a directory descriptor must
   first check that the path does not depend on it. */
static int ro_refuse(const char* op, const char* path) {
  char abs_path[PATH_MAX];
  absolute(path, abs_path);
  if (!in_ro_dir(abs_path)) return 0;
  log_fault(op, abs_path, EROFS);
  /* Set after logging, because the calls inside log_fault() may change errno themselves. */
  errno = EROFS;
  return 1;
}

static int writes_intended(int flags) {
  /* Flags that create, truncate or append count as writing even when the access mode is O_RDONLY,
     since such an open can still change the directory or the file. */
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND));
}

/* True (errno set, fault logged) when opening path with flags must fail. */
static int open_refused(const char* path, int flags) {
  char abs_path[PATH_MAX];
  absolute(path, abs_path);
  int writing = writes_intended(flags);
  /* Checked before the open glob, so a file covered by both faults reports EROFS. Nothing has been
     opened at this point, so a refused open neither creates nor truncates the file. */
  if (writing && in_ro_dir(abs_path)) {
    log_fault("open", abs_path, EROFS);
    errno = EROFS;
    return 1;
  }
  if (matches("STIRPEX_FAULT_OPEN", abs_path)) {
    const char* mode = env("STIRPEX_FAULT_OPEN_MODE");
    int hit = !mode || strcmp(mode, "any") == 0 || (strcmp(mode, "write") == 0 && writing) ||
              (strcmp(mode, "read") == 0 && !writing);
    if (hit) {
      log_fault("open", abs_path, EACCES);
      errno = EACCES;
      return 1;
    }
  }
  return 0;
}

/* Records a freshly opened descriptor and the faults that apply to it. */
static void track(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_FDS) return;
  FdInfo* info = &fds[fd];
  memset(info, 0, sizeof *info);
  info->used = 1;
  absolute(path, info->path);
  info->write_fault = matches("STIRPEX_FAULT_WRITE", info->path);
  info->read_fault = matches("STIRPEX_FAULT_READ", info->path);
  info->close_fault = matches("STIRPEX_FAULT_CLOSE", info->path);
  info->slow = matches("STIRPEX_FAULT_SLOW", info->path);
  info->cut = matches("STIRPEX_FAULT_CUT", info->path);
  if (info->cut) snprintf(cut_path, sizeof cut_path, "%s", info->path);
  if (cut_path[0] && matches("STIRPEX_FAULT_CUT_ON_OPEN", info->path)) cut_now();
  if (info->slow) log_fault("slow", info->path, 0);
}

static FdInfo* watched(int fd) {
  if (fd < 0 || fd >= MAX_FDS || !fds[fd].used) return NULL;
  FdInfo* info = &fds[fd];
  return info->write_fault || info->read_fault || info->close_fault || info->slow || info->cut ? info : NULL;
}

/* How many of count bytes may still be written to fd; -1 with errno when none. */
static ssize_t write_allowance(int fd, size_t count) {
  FdInfo* info = watched(fd);
  /* The delay comes before the other checks, so it applies to files that are merely slow and to
     empty writes too. */
  if (info && info->slow) usleep((useconds_t)env_number("STIRPEX_FAULT_SLOW_US", 1000));
  /* An empty write to a file under the write fault succeeds even when the limit has been used up. */
  if (!info || !info->write_fault || count == 0) return (ssize_t)count;
  /* The limit is shared by all files that match. With N=10, a write of 8 is allowed in full, a
     following write of 5 is cut to 2, and the next one fails because nothing is left. */
  long long left = env_number("STIRPEX_FAULT_WRITE_AFTER", 0) - bytes_written;
  if (left <= 0) {
    int err = (int)env_number("STIRPEX_FAULT_WRITE_ERRNO", ENOSPC);
    log_fault("write", info->path, err);
    errno = err;
    return -1;
  }
  if ((long long)count <= left) return (ssize_t)count;
  log_fault("write", info->path, ENOSPC); /* cut short: the disk fills up within this write */
  return (ssize_t)left;
}

static ssize_t read_allowance(int fd, size_t count) {
  FdInfo* info = watched(fd);
  /* Mirrors write_allowance() with its own counter and a fixed EIO. Once the limit is used up, a
     read at the end of the file fails as well instead of returning 0. */
  if (!info || !info->read_fault || count == 0) return (ssize_t)count;
  long long left = env_number("STIRPEX_FAULT_READ_AFTER", 0) - bytes_read;
  if (left <= 0) {
    log_fault("read", info->path, EIO);
    errno = EIO;
    return -1;
  }
  if ((long long)count <= left) return (ssize_t)count;
  log_fault("read", info->path, EIO); /* cut short: the next read fails */
  return (ssize_t)left;
}

static void count_written(int fd, ssize_t n) {
  FdInfo* info = watched(fd);
  /* Counts what the real call reported, not what was allowed, so a failed or short real write uses
     up only the bytes that got through. */
  if (info && info->write_fault && n > 0) bytes_written += n;
}

static void count_read(int fd, ssize_t n) {
  FdInfo* info = watched(fd);
  if (info && info->read_fault && n > 0) bytes_read += n;
  if (!info || !info->cut || n <= 0 || env("STIRPEX_FAULT_CUT_ON_OPEN")) return;
  bytes_before_cut += n;
  if (bytes_before_cut >= env_number("STIRPEX_FAULT_CUT_AFTER", 0)) cut_now();
}

static void cut_now(void) {
  if (cut_done) return;
  cut_done = 1;
  int failed = truncate(cut_path, (off_t)env_number("STIRPEX_FAULT_CUT_TO", 0));
  log_fault("cut", cut_path, failed ? errno : 0);
}

/* ---- descriptors ---- */

static int open_common(int (*real)(const char*, int, ...), const char* path, int flags,
                       mode_t mode) {
  /* The refusal comes before the real call, and tracking after it, since only then is the
     descriptor number known. */
  if (open_refused(path, flags)) return -1;
  int fd = real(path, flags, mode);
  if (fd >= 0) track(fd, path);
  return fd;
}

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  LOAD_REAL(open);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_common(REAL(open), path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  LOAD_REAL(open64);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_common(REAL(open64), path, flags, mode);
}

static int openat_common(int (*real)(int, const char*, int, ...), int dirfd, const char* path,
                         int flags, mode_t mode) {
  /* A relative path with a real dirfd depends on a directory that absolute() does not know, so it
     is neither checked nor tracked here. AT_FDCWD means the current directory, which absolute()
     does handle. */
  if ((dirfd == AT_FDCWD || path[0] == '/') && open_refused(path, flags)) return -1;
  int fd = real(dirfd, path, flags, mode);
  if (fd >= 0 && (dirfd == AT_FDCWD || path[0] == '/')) track(fd, path);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  LOAD_REAL(openat);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return openat_common(REAL(openat), dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  LOAD_REAL(openat64);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return openat_common(REAL(openat64), dirfd, path, flags, mode);
}

/* Calls the open() wrapper above, so the refusal checks and the tracking apply here without extra
   code. */
int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) {
  return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

/* The mkstemp family creates through glibc's inner open, so it is caught here. */
static int after_mkstemp(int fd, const char* tmpl) {
  /* Runs after the real call has replaced the X characters in the template, so the globs are
     matched against the final file name. */
  if (fd >= 0) track(fd, tmpl);
  return fd;
}

/* Returns from the enclosing function, so it must stand before the real call; the temporary file
   is then never created. The template will do for this check, because only its directory matters. */
#define MKSTEMP_GUARD(tmpl)                 \
  do {                                      \
    if (ro_refuse("mkstemp", tmpl)) return -1; \
  } while (0)

int mkstemp(char* tmpl) {
  LOAD_REAL(mkstemp);
  MKSTEMP_GUARD(tmpl);
  return after_mkstemp(REAL(mkstemp)(tmpl), tmpl);
}
int mkstemp64(char* tmpl) {
  LOAD_REAL(mkstemp64);
  MKSTEMP_GUARD(tmpl);
  return after_mkstemp(REAL(mkstemp64)(tmpl), tmpl);
}
int mkostemp(char* tmpl, int flags) {
  LOAD_REAL(mkostemp);
  MKSTEMP_GUARD(tmpl);
  return after_mkstemp(REAL(mkostemp)(tmpl, flags), tmpl);
}
int mkostemp64(char* tmpl, int flags) {
  LOAD_REAL(mkostemp64);
  MKSTEMP_GUARD(tmpl);
  return after_mkstemp(REAL(mkostemp64)(tmpl, flags), tmpl);
}
int mkstemps(char* tmpl, int suffixlen) {
  LOAD_REAL(mkstemps);
  MKSTEMP_GUARD(tmpl);
  return after_mkstemp(REAL(mkstemps)(tmpl, suffixlen), tmpl);
}
int mkostemps(char* tmpl, int suffixlen, int flags) {
  LOAD_REAL(mkostemps);
  MKSTEMP_GUARD(tmpl);
  return after_mkstemp(REAL(mkostemps)(tmpl, suffixlen, flags), tmpl);
}

ssize_t write(int fd, const void* buf, size_t count) {
  LOAD_REAL(write);
  /* May sleep, log and set errno. A result below count turns this into a short write, which the
     caller sees as an ordinary partial success. */
  ssize_t allowed = write_allowance(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(write)(fd, buf, (size_t)allowed);
  count_written(fd, n);
  return n;
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  LOAD_REAL(pwrite);
  ssize_t allowed = write_allowance(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(pwrite)(fd, buf, (size_t)allowed, offset);
  count_written(fd, n);
  return n;
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  LOAD_REAL(pwrite64);
  ssize_t allowed = write_allowance(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(pwrite64)(fd, buf, (size_t)allowed, offset);
  count_written(fd, n);
  return n;
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt) {
  LOAD_REAL(writev);
  LOAD_REAL(write);
  /* A gathered write to a descriptor without faults keeps its single system call. Otherwise each
     buffer goes through write() above, so the byte limit can fall in the middle of the list. */
  if (!watched(fd)) return REAL(writev)(fd, iov, iovcnt);
  ssize_t total = 0;
  for (int i = 0; i < iovcnt; i++) {
    ssize_t n = write(fd, iov[i].iov_base, iov[i].iov_len);
    /* Bytes already written take precedence over the error, as with a short write. With N=10 and
       two buffers of 8, the result is 8 + 2 = 10, and the error appears only on the next call. */
    if (n < 0) return total > 0 ? total : -1;
    total += n;
    if ((size_t)n < iov[i].iov_len) break;
  }
  return total;
}

ssize_t read(int fd, void* buf, size_t count) {
  LOAD_REAL(read);
  /* Lowers the size requested from libc, so the caller's buffer never receives bytes beyond the
     limit. */
  ssize_t allowed = read_allowance(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(read)(fd, buf, (size_t)allowed);
  count_read(fd, n);
  return n;
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  LOAD_REAL(pread);
  ssize_t allowed = read_allowance(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(pread)(fd, buf, (size_t)allowed, offset);
  count_read(fd, n);
  return n;
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
  LOAD_REAL(pread64);
  ssize_t allowed = read_allowance(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(pread64)(fd, buf, (size_t)allowed, offset);
  count_read(fd, n);
  return n;
}

int close(int fd) {
  LOAD_REAL(close);
  FdInfo* info = watched(fd);
  int fail = info && info->close_fault;
  char path[PATH_MAX];
  /* Copied before the slot is released, because the number can be handed out again, and the entry
     overwritten, as soon as the real close has run. */
  if (fail) snprintf(path, sizeof path, "%s", info->path);
  /* Cleared for every descriptor in range, including those without faults. */
  if (fd >= 0 && fd < MAX_FDS) fds[fd].used = 0;
  int rc = REAL(close)(fd);
  /* The descriptor is really closed before the fault is reported, so nothing leaks and the caller
     must not close it again. An error from the real close is passed on unchanged. */
  if (rc == 0 && fail) {
    log_fault("close", path, EIO);
    errno = EIO;
    return -1;
  }
  return rc;
}

/* A copy of a watched descriptor is watched as it is (a work file kept by its copy once its
 * name and first descriptor are gone). */
int dup(int fd) {
  LOAD_REAL(dup);
  int copy = REAL(dup)(fd);
  /* The whole entry is copied into the new slot, so closing either descriptor leaves the other one
     watched. */
  if (copy >= 0 && copy < MAX_FDS && fd >= 0 && fd < MAX_FDS && fds[fd].used) fds[copy] = fds[fd];
  return copy;
}

/* ---- streams ---- */

static ssize_t cookie_read(void* cookie, char* buf, size_t size) {
  /* The cookie is the descriptor number itself stored in a pointer, so there is nothing to
     allocate or free. read() here is the wrapper above, which applies the fault. */
  return read((int)(intptr_t)cookie, buf, size);
}

static ssize_t cookie_write(void* cookie, const char* buf, size_t size) {
  int fd = (int)(intptr_t)cookie;
  size_t done = 0;
  /* Repeats after a short write, so that a write cut by the limit runs into the failure at once.
     With 4 bytes left and size 10, the first round writes 4, the second fails and sets errno, and
     4 is returned. */
  while (done < size) {
    ssize_t n = write(fd, buf + done, size - done);
    if (n < 0) return done > 0 ? (ssize_t)done : -1;
    if (n == 0) break;
    done += (size_t)n;
  }
  return (ssize_t)done;
}

static int cookie_seek(void* cookie, off64_t* offset, int whence) {
  LOAD_REAL(lseek64);
  /* offset is both input and output: stdio passes the requested offset and expects the resulting
     absolute position back. */
  off64_t at = REAL(lseek64)((int)(intptr_t)cookie, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

static int cookie_close(void* cookie) {
  int fd = (int)(intptr_t)cookie;
  /* The slot is freed before closing, since both the stream address and the descriptor number may
     be reused afterwards. A close fault then reaches the program as a failing fclose(). */
  for (int i = 0; i < MAX_STREAMS; i++)
    if (streams[i].stream && streams[i].fd == fd) streams[i].stream = NULL;
  return close(fd);
}

static int flags_of_mode(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    /* An unknown first letter is left for the real fopen() to judge; see the flags < 0 test in
       fopen_common(). */
    default: return -1;
  }
  /* "w+b" starts as O_WRONLY | O_CREAT | O_TRUNC, and the plus replaces the access mode with
     O_RDWR; "b" has no effect. Scanning stops at a comma, where glibc's ",ccs=" suffix begins. */
  for (const char* m = mode + 1; *m && *m != ','; m++) {
    if (*m == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*m == 'x') flags |= O_EXCL;
    if (*m == 'e') flags |= O_CLOEXEC;
  }
  return flags;
}

/* A stream over fd whose reads and writes pass through this shim. */
static FILE* cookie_stream(int fd, const char* mode) {
  cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
  /* On success the stream owns fd and closes it through cookie_close(). On failure fd stays open
     and remains the caller's to close. */
  FILE* f = fopencookie((void*)(intptr_t)fd, mode, io);
  if (!f) return NULL;
  for (int i = 0; i < MAX_STREAMS; i++) {
    if (!streams[i].stream) {
      streams[i].stream = f;
      streams[i].fd = fd;
      break;
    }
  }
  return f;
}

static FILE* fopen_common(FILE* (*real)(const char*, const char*), const char* path,
                          const char* mode) {
  int flags = flags_of_mode(mode);
  if (flags >= 0 && open_refused(path, flags)) return NULL;
  char abs_path[PATH_MAX];
  absolute(path, abs_path);
  /* Decided from the path before opening, because the kind of stream has to be chosen first.
     Refused opens have already returned, so the open glob plays no part here. */
  int faulty = matches("STIRPEX_FAULT_WRITE", abs_path) || matches("STIRPEX_FAULT_READ", abs_path) ||
               matches("STIRPEX_FAULT_CLOSE", abs_path) || matches("STIRPEX_FAULT_SLOW", abs_path);
  if (!faulty || flags < 0) {
    FILE* f = real(path, mode);
    LOAD_REAL(fileno);
    /* Tracked even without a fault, so the slot describes this file and not an earlier one with
       the same number. */
    if (f) track(REAL(fileno)(f), path);
    return f;
  }
  LOAD_REAL(open);
  /* Uses the real open because open_refused() has already run; the wrapper would check a second
     time. 0666 is the mode fopen() itself creates files with, before the umask is applied. */
  int fd = REAL(open)(path, flags, 0666);
  if (fd < 0) return NULL;
  track(fd, path);
  FILE* f = cookie_stream(fd, mode);
  /* Goes through the close() wrapper, which also releases the slot that track() has just filled. */
  if (!f) close(fd);
  /* O_APPEND only makes the kernel place writes at the end; the seek moves the stream's own
     position there as well. */
  if (f && (flags & O_APPEND)) fseeko(f, 0, SEEK_END);
  return f;
}

FILE* fopen(const char* path, const char* mode) {
  LOAD_REAL(fopen);
  return fopen_common(REAL(fopen), path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  LOAD_REAL(fopen64);
  return fopen_common(REAL(fopen64), path, mode);
}

FILE* fdopen(int fd, const char* mode) {
  LOAD_REAL(fdopen);
  /* Covers descriptors opened earlier by one of the wrappers, for example a temporary file from
     mkstemps() that is then used through stdio. */
  if (watched(fd)) return cookie_stream(fd, mode);
  return REAL(fdopen)(fd, mode);
}

int fileno(FILE* stream) {
  LOAD_REAL(fileno);
  /* A linear search over the cookie streams. Any other stream, and a null one, goes to the real
     fileno(). */
  for (int i = 0; i < MAX_STREAMS; i++)
    if (stream && streams[i].stream == stream) return streams[i].fd;
  return REAL(fileno)(stream);
}

/* ---- names ---- */

int unlink(const char* path) {
  LOAD_REAL(unlink);
  if (ro_refuse("unlink", path)) return -1;
  return REAL(unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  LOAD_REAL(unlinkat);
  if ((dirfd == AT_FDCWD || path[0] == '/') && ro_refuse("unlink", path)) return -1;
  return REAL(unlinkat)(dirfd, path, flags);
}

int remove(const char* path) {
  LOAD_REAL(remove);
  /* Checked here in its own right, because glibc's remove() calls its internal unlink and would
     not reach the wrapper above. */
  if (ro_refuse("remove", path)) return -1;
  return REAL(remove)(path);
}

int rename(const char* from, const char* to) {
  LOAD_REAL(rename);
  /* Both ends are checked, since moving a file out of a read-only directory changes that directory
     just as moving one in does. */
  if (ro_refuse("rename", from) || ro_refuse("rename", to)) return -1;
  return REAL(rename)(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  LOAD_REAL(renameat);
  /* As in openat_common(), each name is checked only when it does not depend on its directory
     descriptor. */
  if ((fromfd == AT_FDCWD || from[0] == '/') && ro_refuse("rename", from)) return -1;
  if ((tofd == AT_FDCWD || to[0] == '/') && ro_refuse("rename", to)) return -1;
  return REAL(renameat)(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  LOAD_REAL(renameat2);
  if ((fromfd == AT_FDCWD || from[0] == '/') && ro_refuse("rename", from)) return -1;
  if ((tofd == AT_FDCWD || to[0] == '/') && ro_refuse("rename", to)) return -1;
  return REAL(renameat2)(fromfd, from, tofd, to, flags);
}

int mkdir(const char* path, mode_t mode) {
  LOAD_REAL(mkdir);
  if (ro_refuse("mkdir", path)) return -1;
  return REAL(mkdir)(path, mode);
}

/* ---- free space ---- */

#define FAKE_FREE(st)                                   \
  do {                                                  \
    long long free_bytes = env_number("STIRPEX_FAULT_FREE", -1); \
    if (free_bytes >= 0) {                              \
      unsigned long bsize = (st)->f_bsize ? (st)->f_bsize : 4096; \
      (st)->f_bavail = (st)->f_bfree = free_bytes / bsize; \
      log_fault("statfs", "-", ENOSPC);                 \
    }                                                   \
  } while (0)

/* statvfs counts blocks in units of f_frsize, while statfs uses f_bsize, hence two macros. The
   division rounds down: 1000000 bytes at 4096 per block give 244 blocks, which a caller multiplies
   back to 999424. An unset or negative N leaves the real figures, whereas 0 reports a full disk. */
#define FRSIZE_FREE(st)                                 \
  do {                                                  \
    long long free_bytes = env_number("STIRPEX_FAULT_FREE", -1); \
    if (free_bytes >= 0) {                              \
      unsigned long unit = (st)->f_frsize ? (st)->f_frsize : (st)->f_bsize; \
      if (!unit) unit = 4096;                           \
      (st)->f_bavail = (st)->f_bfree = free_bytes / unit; \
      log_fault("statvfs", "-", ENOSPC);                \
    }                                                   \
  } while (0)

int statvfs(const char* path, struct statvfs* st) {
  LOAD_REAL(statvfs);
  int rc = REAL(statvfs)(path, st);
  /* The structure is filled in only on success, so a failed query is returned untouched. A faked
     one still returns 0, and only its free-block counts differ from the real answer. */
  if (rc == 0) FRSIZE_FREE(st);
  return rc;
}
int fstatvfs(int fd, struct statvfs* st) {
  LOAD_REAL(fstatvfs);
  int rc = REAL(fstatvfs)(fd, st);
  if (rc == 0) FRSIZE_FREE(st);
  return rc;
}
int statvfs64(const char* path, struct statvfs64* st) {
  LOAD_REAL(statvfs64);
  int rc = REAL(statvfs64)(path, st);
  if (rc == 0) FRSIZE_FREE(st);
  return rc;
}
int fstatvfs64(int fd, struct statvfs64* st) {
  LOAD_REAL(fstatvfs64);
  int rc = REAL(fstatvfs64)(fd, st);
  if (rc == 0) FRSIZE_FREE(st);
  return rc;
}
int statfs(const char* path, struct statfs* st) {
  LOAD_REAL(statfs);
  int rc = REAL(statfs)(path, st);
  if (rc == 0) FAKE_FREE(st);
  return rc;
}
int fstatfs(int fd, struct statfs* st) {
  LOAD_REAL(fstatfs);
  int rc = REAL(fstatfs)(fd, st);
  if (rc == 0) FAKE_FREE(st);
  return rc;
}
int statfs64(const char* path, struct statfs64* st) {
  LOAD_REAL(statfs64);
  int rc = REAL(statfs64)(path, st);
  if (rc == 0) FAKE_FREE(st);
  return rc;
}
int fstatfs64(int fd, struct statfs64* st) {
  LOAD_REAL(fstatfs64);
  int rc = REAL(fstatfs64)(fd, st);
  if (rc == 0) FAKE_FREE(st);
  return rc;
}
