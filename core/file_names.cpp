#include "core/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// dir and name joined by one slash ("" and a dir ending in "/" take none).
std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

bool ged_is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ged_absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (cwd.size() > (1u << 20)) return path;
    cwd.resize(cwd.size() * 2);
  }
  return joined(cwd.data(), path);
}

std::string ged_find_in_dir(const std::string& dir, const std::string& name) {
  std::string exact = joined(dir, name);
  if (ged_is_regular_file(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    std::string path = joined(dir, e->d_name);
    if (ged_is_regular_file(path)) {
      found = path;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string ged_data_path(const char* name) {
  std::string here = ged_find_in_dir("", name);
  if (!here.empty()) return here;
#ifdef STIRPEX_DATA_DIR
  return ged_find_in_dir(STIRPEX_DATA_DIR, name);
#else
  return {};
#endif
}

std::string ged_folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ged_read_problem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

std::string ged_write_problem(const std::string& path) {
  if (path.empty()) return std::strerror(ENOENT);
  struct stat st {};
  // A link is replaced, not written through: only its folder matters then.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // not truncated
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "";
  }
  if (path.back() == '/') return std::strerror(EISDIR);
  return ged_folder_write_problem(ged_folder_of(path));
}

std::string ged_folder_write_problem(const std::string& folder) {
  std::string probe = (folder.empty() ? std::string(".") : folder) + "/.stirpex-XXXXXX";
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}
