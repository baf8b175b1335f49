#include "view/grammar_file.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

namespace {

// Path of a regular file in dir whose name equals name in any case, or empty.
std::string findInDir(const std::filesystem::path& dir, const char* name) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return std::string();
  for (const auto& entry : it) {
    if (strcasecmp(entry.path().filename().c_str(), name) == 0 && entry.is_regular_file(ec))
      return entry.path().string();
  }
  return std::string();
}

}  // namespace

std::string grammar_file_path() {
  std::string path = findInDir(".", GRAMMAR_FILE_NAME);
  if (path.empty()) path = findInDir(STIRPEX_DATA_DIR, GRAMMAR_FILE_NAME);
  return path;
}
