/*
 * Writes a file under a temporary name and gives it its real name only after its stream is flushed
 * and closed. The order is open, then encodeWith if the bytes are to be encoded, writes through
 * stream(), and at last commit or commitFree, which both run finish first. stream_, temp_ and
 * finished_ carry the state between these calls: a failure in finish or in the renaming throws
 * with temp_ still set, and discard, run by the destructor, removes that file.
 */
#include "trees/tree_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"

using namespace stirpex::core;

namespace stirpex::trees {

namespace {

constexpr int16_t kErrOpen = 410;
constexpr size_t kBufferBytes = 1 << 16;
constexpr char kMsgWrite[] = "fwrite error in efwrite\n";
constexpr char kMsgClose[] = "Fatal error closing a file";

// The name of the stream in its messages.
std::string nameOf(TreeStream out) { return out.name ? *out.name : "a file"; }

}  // namespace

bool treePlaceExclusive(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only an error that means the exclusive rename is unsupported goes on to the hard link. Any
  // other, EEXIST among them, returns with errno as the rename left it, which commitFree reads.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without the exclusive rename: a hard link is exclusive too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

namespace {

// True for what has a name but no content to replace: a terminal, /dev/null, a pipe.
bool writtenInPlace(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode); }

}  // namespace

TreeFolderLock::TreeFolderLock(const char* folder) : fd_(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0) return;
  int locked;
  // Waits until the lock is free, and again after a signal. The lock belongs to this opening of
  // the folder, so a second TreeFolderLock on the same folder in one thread would wait for the
  // first forever.
  do {
    locked = ::flock(fd_, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
}

TreeFolderLock::~TreeFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
}

void treeFail(const char* message, const char* verb, const std::string& what, int err) {
  std::string text = message;
  bool lineFeed = !text.empty() && text.back() == '\n';
  // The line feed is taken off and put back at the end, so that the reason follows on the next
  // line with no blank line between.
  if (lineFeed) text.pop_back();
  text += "\n" + failureText(verb, what, err) + (lineFeed ? "\n" : "");
  throw core::Error(text);
}

void treeWrite(TreeStream out, const void* bytes, size_t length) {
  // A stream is written by one thread only: its lock is not taken for every line.
  if (length == 0 || ::fwrite_unlocked(bytes, 1, length, out.file) == length) return;
  // errno is saved first, since building the name may change it.
  int err = errno;
  treeFail(kMsgWrite, "writing", nameOf(out), err);
}

size_t treeReadAt(int fd, void* buffer, size_t size, uint64_t offset, const char* message, const std::string& name) {
  size_t got = 0;
  while (got < size) {
    // pread leaves the descriptor's own position alone, so reads at different offsets do not
    // disturb each other. It may return fewer bytes than asked, hence the loop.
    ssize_t n = ::pread(fd, static_cast<char*>(buffer) + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) treeFail(message, "reading", name, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void treeClose(TreeStream out) {
  FILE* file = out.file;
  bool failed = std::ferror(file) != 0;
  // The stream's error flag tells that an earlier write failed but not why, so EIO stands in for
  // the reason.
  int err = EIO;
  const char* verb = "writing";
  if (!failed && std::fflush(file) != 0) {
    failed = true;
    err = errno;
  }
  // The stream is closed even after a failed flush, but the first failure is the one reported.
  if (std::fclose(file) != 0 && !failed) {
    failed = true;
    err = errno;
    verb = "closing";
  }
  if (failed) treeFail(kMsgClose, verb, nameOf(out), err);
}

TreeOutput::~TreeOutput() { discard(); }

bool TreeOutput::open(const std::string& path) {
  // Lets one object be opened again: an output not yet committed is dropped with its temporary
  // file.
  discard();
  path_ = path;
  shown_ = path;
  direct_ = false;
  encoded_ = false;
  finished_ = false;
  int fd = -1;
  struct stat st {};
  // lstat does not follow a link, so a link to a device or a folder counts as neither and is
  // replaced by the rename.
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    // No descriptor is opened here; errno is set so that the common failure path below reports the
    // folder.
    errno = EISDIR;
  } else if (exists && writtenInPlace(st)) {
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    direct_ = true;
  } else {
    fd = createTemp(absolutePath(path) + ".", "", 0666, &temp_);
    // The file that is replaced keeps its permissions.
    if (fd >= 0 && exists && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 0777);
  }
  if (fd >= 0) stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    // Saved before close and discard, which can both change errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    discard();
    raiseErrorBecause(kErrOpen, failureText("creating", path, err));
    return false;
  }
  // The buffer is our own: glibc takes the size only with a buffer given, and else writes in
  // pieces of the file system's block size.
  if (!fileBuffer_) fileBuffer_.reset(new char[kBufferBytes]);
  // The buffer has to be set before the first write to the stream.
  std::setvbuf(stream_, fileBuffer_.get(), _IOFBF, kBufferBytes);
  return true;
}

bool TreeOutput::encodeWith(const std::function<FILE*(FILE*)>& encode) {
  if (!stream_) return false;
  FILE* file = stream_;
  FILE* encoder = encode(file);
  if (encoder == file) return true;
  // Stored before the null test: when encode fails it has already closed the file's stream, and
  // discard must not close it again.
  stream_ = encoder;
  if (!encoder) {
    discard();
    return false;
  }
  encoded_ = true;
  // Closing the encoder closes the file's stream as well, so finish needs a second descriptor to
  // sync the file afterwards.
  syncFd_ = temp_.empty() ? -1 : ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (!encoderBuffer_) encoderBuffer_.reset(new char[kBufferBytes]);
  std::setvbuf(encoder, encoderBuffer_.get(), _IOFBF, kBufferBytes);
  return true;
}

void TreeOutput::showAs(const std::string& name) { shown_ = name; }

FILE* TreeOutput::reader() {
  // The file is opened by its temporary name, so this has to be called before finish or commit.
  // Bytes still in the stream's buffer are not seen by the reader.
  if (!stream_ || direct_ || temp_.empty()) return nullptr;
  int fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!file) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    raiseErrorBecause(kErrOpen, failureText("opening", path_, err));
  }
  return file;
}

void TreeOutput::finish() {
  if (!stream_) return;
  // Runs while stream_ is still set, so that a stop thrown here leaves the stream and the
  // temporary file for discard.
  checkStop();       // an interrupted job places no output
  FILE* file = stream_;
  // Cleared before anything can fail, so that discard does not close the stream a second time.
  stream_ = nullptr;
  int err = 0;
  const char* verb = "writing";
  if (std::ferror(file))
    err = EIO;
  else if (std::fflush(file) != 0)
    err = errno;
  else if (!direct_ && !encoded_ && ::fsync(fileno(file)) != 0 && errno != EINVAL)
    err = errno;
  if (std::fclose(file) != 0 && err == 0) {
    err = errno ? errno : EIO;
    verb = encoded_ ? "writing" : "closing";  // an encoder's close writes what it holds
  }
  // Behind an encoder the file is complete only once the encoder is closed.
  if (syncFd_ >= 0 && err == 0 && ::fsync(syncFd_) != 0 && errno != EINVAL) err = errno;
  if (syncFd_ >= 0) ::close(syncFd_);
  syncFd_ = -1;
  if (err != 0) treeFail(kMsgClose, verb, shown_, err);
  finished_ = true;
}

void TreeOutput::commit() {
  // Does nothing when finish was called earlier; finished_ is then still set and only the rename
  // remains.
  finish();
  if (!finished_ || direct_ || temp_.empty()) return;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    int err = errno;
    // The temporary file is shown by the output's path and its own suffix, as in "tree.out.Ab12Cd
    // to tree.out", not by its absolute path.
    treeFail(TREE_MSG_RENAME, "renaming", path_ + temp_.substr(temp_.rfind('.')) + " to " + path_, err);
  }
  // Untracked only after the rename, so that an ending before it still removes the temporary file.
  untrackTemp(temp_);
  temp_.clear();
}

std::string TreeOutput::commitFree(const std::function<std::string(long)>& nameOf, long* next,
                                   long count) {
  finish();
  if (!finished_ || direct_ || temp_.empty()) return "";
  // *next belongs to the caller, so a later call goes on where this one ended. With names 0 and 1
  // taken and *next at 0, the file gets name 2 and *next becomes 3.
  for (; *next < count; ++*next) {
    std::string name = nameOf(*next);
    struct stat st {};
    // This look only skips names already taken; the exclusive placing below decides.
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (treePlaceExclusive(temp_, name)) {
      ++*next;
      untrackTemp(temp_);
      temp_.clear();
      path_ = name;
      return name;
    }
    if (errno == EEXIST) continue;  // taken since it was looked at
    int err = errno;
    treeFail(TREE_MSG_RENAME, "renaming", path_ + temp_.substr(temp_.rfind('.')) + " to " + name, err);
  }
  // With no name free the temporary file stays until discard removes it.
  return "";
}

void TreeOutput::discard() {
  // Closing comes first, as an encoder may still write into the file. After a commit temp_ is
  // empty and nothing is removed.
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (syncFd_ >= 0) ::close(syncFd_);
  syncFd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    untrackTemp(temp_);
    temp_.clear();
  }
}

}  // namespace stirpex::trees
