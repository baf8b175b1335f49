/*
 * Decides whether an output file may be written, asking the user only when an existing file would
 * be lost. A static set remembers what this run wrote: callers report a finished file through
 * outputWritten, and later checks on the same place then pass without a question.
 */
#include "app/output_check.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "core/errors.h"
#include "core/file_names.h"
#include "toolkit/message_box.h"
#include "trees/report_format.h"

using namespace stirpex::core;
using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

// The files this run wrote, by their place: the real folder and the name in it.
std::set<std::string>& written() {
  static std::set<std::string> files;
  return files;
}

// Only the folder is resolved, because the file itself may not exist yet. If that fails, the
// folder stays as it was given.
std::string place(const std::string& path) {
  std::string folder = folderOf(path);
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real)) folder = real;
  return folder + "/" + name;
}

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool outputCanBeMade(const std::string& path) {
  int problem = writeProblem(path);
  if (problem == 0) return true;
  messageBox(openFailedText("creating", path, problem), mfError | mfOKButton);
  return false;
}

bool outputMayBeWritten(const std::string& path) {
  if (!outputCanBeMade(path)) return false;
  if (!exists(path) || outputWrittenByThisRun(path)) return true;
  return confirmBox("Overwrite " + path + "?");
}

bool isTreeList(const std::string& path) {
  std::string heading = trees::reportHeading();
  while (!heading.empty() && (heading.back() == '\n' || heading.back() == '\r')) heading.pop_back();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Two bytes more than the heading, enough for either line end.
  std::string start(heading.size() + 2, '\0');
  start.resize(std::fread(start.data(), 1, start.size(), f));
  std::fclose(f);
  // A file that ends right after the heading has no complete heading line and is refused, as is a
  // longer first line.
  if (start.compare(0, heading.size(), heading) != 0 || start.size() == heading.size()) return false;
  const std::string end = start.substr(heading.size());
  return end == "\r\n" || end[0] == '\n';
}

bool treeListMayBeWritten(const std::string& path) {
  if (!outputCanBeMade(path)) return false;
  if (!exists(path) || outputWrittenByThisRun(path) || isTreeList(path)) return true;
  return confirmBox("Overwrite " + path + "?");
}

void outputWritten(const std::string& path) { written().insert(place(path)); }

bool outputWrittenByThisRun(const std::string& path) { return written().count(place(path)) != 0; }

}  // namespace stirpex::app
