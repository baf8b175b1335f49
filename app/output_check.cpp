/*
 * Decides whether an output file may be made or replaced. The write check comes first, and the
 * question is asked only for an existing file that is not in the set of this run's files; callers
 * add a file there through outputWritten.
 */
#include "app/output_check.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "core/errors.h"
#include "core/file_names.h"
#include "toolkit/message_box.h"

namespace {

// The files this run wrote, by their place: the real folder and the name in it.
std::set<std::string>& written() {
  static std::set<std::string> files;
  return files;
}

// Resolves the folder only, so the file itself need not exist yet. If realpath fails, the folder
// stays as given.
std::string place(const std::string& path) {
  std::string folder = ged_folder_of(path);
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real)) folder = real;
  return folder + "/" + name;
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so even a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool outputCanBeMade(const std::string& path) {
  int problem = ged_write_problem(path);
  if (problem == 0) return true;
  messageBox(ged_open_failed_text("creating", path, problem), mfError | mfOKButton);
  return false;
}

bool outputMayBeWritten(const std::string& path) {
  if (!outputCanBeMade(path)) return false;
  if (!exists(path) || outputWrittenByThisRun(path)) return true;
  return confirmBox("Overwrite " + path + "?");
}

void outputWritten(const std::string& path) { written().insert(place(path)); }

bool outputWrittenByThisRun(const std::string& path) { return written().count(place(path)) != 0; }
