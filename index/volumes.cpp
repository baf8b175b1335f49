#include "index/volumes.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>

#include "index/volumes.h"

namespace {

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of directory dir whose name equals name but for case, or "".
std::string findNoCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string gedhash_volume_path(const std::string& base_path, int16_t volume) {
  if (volume < 0) return base_path;
  size_t slash = base_path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : base_path.substr(0, slash + 1);
  std::string file = base_path.substr(dir.size());
  size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  bool lower = dot != std::string::npos && dot + 1 < file.size() && file[dot + 1] >= 'a' &&
               file[dot + 1] <= 'z';
  char ext[16];
  std::snprintf(ext, sizeof ext, "G%02d", volume);
  if (lower) ext[0] = 'g';
  std::string name = stem + "." + ext;
  if (fileExists(dir + name)) return dir + name;
  std::string other = findNoCase(dir, name);
  return dir + (other.empty() ? name : other);
}

bool gedhash_volume_exists(const std::string& base_path, int16_t volume) {
  return fileExists(gedhash_volume_path(base_path, volume));
}

bool gedhash_volume_is_base(const std::string& base_path, int16_t volume) {
  struct stat base {}, other {};
  return volume >= 0 && ::stat(base_path.c_str(), &base) == 0 &&
         ::stat(gedhash_volume_path(base_path, volume).c_str(), &other) == 0 &&
         base.st_dev == other.st_dev && base.st_ino == other.st_ino;
}
