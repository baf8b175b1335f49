/*
 * Test helpers that capture raised error codes, give a test its own working directory, run the
 * generator through the shell, and read or write whole files as bytes. The error helpers share one
 * process-wide list: the handler appends to it, the counter reads it, and a test empties it
 * through the returned reference. A scratch directory changes the current directory of the whole
 * process, so relative file names land inside it until it is destroyed.
 */
#include "support/test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

std::vector<int16_t>& raisedCodes() {
  static std::vector<int16_t> codes;
  return codes;
}

int16_t recordRaisedCode(int16_t code, GedNode*) {
  raisedCodes().push_back(code);
  return 1;
}

int countRaised(int16_t code) {
  return static_cast<int>(std::count(raisedCodes().begin(), raisedCodes().end(), code));
}

ScratchDir::ScratchDir(const char* prefix) {
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string.
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  dir_ = ::mkdtemp(pattern.data());
  old_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  // The process leaves the directory before it is removed, and the error_code overloads report
  // failures without throwing from the destructor.
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(dir_, ec);
}

bool generateGedcom(const std::string& options, const std::string& path) {
  // The options stay unquoted so that the shell splits them into separate arguments; the path is
  // quoted as one.
  std::string command = std::string(STIRPEX_GEN_BIN) + " " + options + " -o '" + path + "'";
  return std::system(command.c_str()) == 0;
}

std::string generatedGedcomFile(const std::string& options, const std::string& name) {
  char tmpl[] = "/tmp/stirpex_generatedXXXXXX";
  if (!::mkdtemp(tmpl)) return {};
  static std::vector<std::filesystem::path> dirs;  // removed at the end
  // Registered on the first call only, after the vector is constructed, so at exit the handler
  // runs before the vector is destroyed.
  if (dirs.empty()) std::atexit([] {
    std::error_code ec;
    for (const auto& dir : dirs) std::filesystem::remove_all(dir, ec);
  });
  dirs.emplace_back(tmpl);
  std::string path = (dirs.back() / name).string();
  return generateGedcom(options, path) ? path : std::string();
}

const char kNoShared[] = "SKIP: no ../shared beside the repository: its real files and generator are not tried";

std::string sharedPath(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(STIRPEX_SHARED_DIR) / name;
  std::error_code ec;
  return std::filesystem::exists(p, ec) ? p.string() : std::string();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
