/*
 * Finds, creates and probes files by name. dataPath searches the current folder and then the
 * installed one, both through findInDir, which tolerates a difference in letter case. The probes
 * answer with 0 or an errno value; for a path that does not exist yet, writeProblem tests its
 * folder by making a file there with createUnique and removing it.
 */
#include "core/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "core/charset.h"

namespace stirpex::core {

namespace {

// dir and name joined by one slash ("" and a dir ending in "/" take none).
std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  // Each failure, whatever its cause, doubles the room: from 4096 bytes the last try has 2 MiB,
  // after which path comes back still relative.
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (cwd.size() > (1u << 20)) return path;
    cwd.resize(cwd.size() * 2);
  }
  return joined(cwd.data(), path);
}

std::string findInDir(const std::string& dir, const std::string& name) {
  std::string exact = joined(dir, name);
  // The exact spelling wins over a sibling that differs only in case; among several such siblings,
  // the first regular file in directory order is taken.
  if (isRegularFile(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    std::string path = joined(dir, e->d_name);
    if (isRegularFile(path)) {
      found = path;
      break;
    }
  }
  ::closedir(d);
  return found;
}

namespace {

// The data folder of the installation the running program belongs to (STIRPEX_DATA_FROM_BIN
// from the folder of its executable); empty when the executable's place is unknown.
std::string installedDataDir() {
#ifdef STIRPEX_DATA_FROM_BIN
  std::vector<char> exe(4096);
  ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  // readlink cuts a long target short without an error and adds no NUL, so a completely filled
  // buffer counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= exe.size()) return {};
  std::string path(exe.data(), static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return joined(path.substr(0, slash + 1), STIRPEX_DATA_FROM_BIN);
#else
  return {};
#endif
}

}  // namespace

std::string dataPath(const char* name) {
  std::string here = findInDir("", name);
  if (!here.empty()) return here;
  std::string installed = installedDataDir();
  return installed.empty() ? std::string() : findInDir(installed, name);
}

namespace {

// Six characters of [A-Za-z0-9] from the kernel's random source (the clock where it has none).
std::string randomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  // With GRND_NONBLOCK the call fails rather than waits when the random source is not ready; the
  // clock and process id then seed a simple generator.
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(::getpid()) << 32);
    for (unsigned char& b : bytes) {
      t = t * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(t >> 56);
    }
  }
  std::string out;
  // The array's size includes its closing NUL, hence the minus one: 62 letters, so byte 255 gives
  // index 7, an H.
  for (unsigned char b : bytes) out += kLetters[b % (sizeof kLetters - 1)];
  return out;
}

}  // namespace

int createUnique(const std::string& prefix, const std::string& suffix, mode_t mode,
                      std::string* path) {
  constexpr int kAttempts = 100;
  for (int i = 0; i < kAttempts; ++i) {
    std::string name = prefix + randomLetters() + suffix;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    // Only a name already taken is worth another draw; a missing folder or a denied permission
    // would fail the same way each time.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::string unreadableKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::string shown = decodeToUtf8(path.c_str(), GedCharset::Utf8);
  if (S_ISDIR(st.st_mode)) return shown + " is a folder";
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return shown + " is a pipe";
  return "";
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int readProblem(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that has no writer would wait for one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int writeProblem(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat st {};
  // lstat does not follow a final symbolic link, so a link is judged like a missing path: by
  // whether its folder takes a new file.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // not truncated
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  }
  if (path.back() == '/') return EISDIR;
  return folderWriteProblem(folderOf(path));
}

int folderWriteProblem(const std::string& folder) {
  std::string probe;
  int fd = createUnique((folder.empty() ? std::string(".") : folder) + "/.stirpex-", "", 0600, &probe);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

}  // namespace stirpex::core
