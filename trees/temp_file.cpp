#include "trees/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/cleanup.h"
#include "core/file_names.h"
#include "core/screen.h"
#include "trees/huge_sort.h"

using namespace stirpex;

int treeCreateTemp(const std::string& path, const char* name, std::string* created) {
  std::string sibling = ged_absolute_path(siblingPath(path, name));
  size_t slash = sibling.rfind('/');
  size_t dot = sibling.rfind('.');
  size_t suffix = dot != std::string::npos && dot > slash ? sibling.size() - dot : 0;
  std::string pattern = sibling.substr(0, sibling.size() - suffix) + "XXXXXX" +
                        sibling.substr(sibling.size() - suffix);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = mkstemps(buffer.data(), static_cast<int>(suffix));
  if (fd < 0) {
    char text[256];
    std::snprintf(text, sizeof text, "Error opening %.*s", 182, sibling.c_str());
    fatalError(text);
  }
  *created = buffer.data();
  ged_temp_track(*created);
  return fd;
}

void treeRemoveTemp(const std::string& created) {
  std::remove(created.c_str());
  ged_temp_untrack(created);
}
