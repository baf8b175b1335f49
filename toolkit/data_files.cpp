/*
 * Looks up files by name whatever their case, trying the exact spelling first and reading through
 * the directory only when that fails.
 */
#include "toolkit/data_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string ged_find_in_dir(const std::string& dir, const char* name) {
  std::string exact = dir.empty() ? std::string(name) : dir + "/" + name;
  if (isRegularFile(exact)) return exact;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name) != 0) continue;
    std::string path = dir.empty() ? std::string(e->d_name) : dir + "/" + e->d_name;
    // A folder can match the name too, so the search goes on until a regular file does; among
    // several, the first that readdir returns wins.
    if (isRegularFile(path)) {
      found = path;
      break;
    }
  }
  closedir(d);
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
