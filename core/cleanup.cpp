#include "core/cleanup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<std::string>& tracked() {
  static std::vector<std::string> files;
  return files;
}

void (*fatalHook)() = nullptr;

}  // namespace

void ged_temp_track(const std::string& path) { tracked().push_back(path); }

void ged_temp_untrack(const std::string& path) {
  auto& files = tracked();
  auto it = std::find(files.begin(), files.end(), path);
  if (it != files.end()) files.erase(it);
}

void ged_temp_remove_all() {
  for (const auto& path : tracked()) std::remove(path.c_str());
  tracked().clear();
}

void ged_set_fatal_hook(void (*hook)()) { fatalHook = hook; }

void ged_fatal_exit() {
  if (fatalHook) {
    auto hook = fatalHook;
    fatalHook = nullptr;  // a failure inside the hook must not loop
    hook();
  }
  std::fflush(nullptr);
  ged_temp_remove_all();
  _exit(255);
}
