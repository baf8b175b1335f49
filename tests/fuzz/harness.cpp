/*
 * Runs fuzz inputs one after another in a single process, inside one scratch directory.
 * Constructing a FuzzRun enters that directory and clears the fatal flag, so it must come before
 * the file helpers, whose relative names resolve there. fuzz_caught sets the flag, and
 * fuzz_check_directory, called last, reads it, empties the directory and aborts on a stray file.
 */
#include "harness.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/reporter.h"

using namespace stirpex::core;

namespace {

bool fatalSeen = false;  // a fatal condition unwound the current input

class SilentReporter : public stirpex::core::Reporter {
 public:
  void notice(const std::string&) override {}
  void error(const std::string&) override {}

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

// Moves the process into a fresh private directory, once.
void enterWorkDirectory() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/stirpex-fuzz-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> path(templ.begin(), templ.end());
  path.push_back('\0');
  if (!mkdtemp(path.data()) || chdir(path.data()) != 0) {
    std::perror("fuzz work directory");
    std::abort();
  }
  // Static, so the captureless exit handler can still reach the path; rmdir succeeds only on an
  // empty directory.
  static std::string made(path.data());
  std::atexit([] { rmdir(made.c_str()); });  // emptied after every input
}

}  // namespace

stirpex::core::Reporter& fuzz_reporter() {
  static SilentReporter reporter;
  return reporter;
}

FuzzRun::FuzzRun() {
  enterWorkDirectory();
  fatalSeen = false;
}

FuzzRun::~FuzzRun() = default;

void fuzz_caught(const stirpex::core::Error& error) { fatalSeen = fatalSeen || error.fatal(); }

bool fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // Closing comes first, so the stream is released even after a short write, and a failed final
  // flush counts too.
  return std::fclose(f) == 0 && ok;
}

std::string fuzz_read_file(const char* name) {
  std::string text;
  if (FILE* in = std::fopen(name, "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    std::fclose(in);
  }
  return text;
}

void fuzz_check_directory(std::initializer_list<const char*> allowed) {
  if (fatalSeen) removeAllTemps();       // what the fatal end does
  DIR* dir = opendir(".");
  if (!dir) return;
  // Names are gathered before anything is removed, so the directory does not change while readdir
  // walks it.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::string stray;
  for (const auto& name : names) {
    bool ok = name.rfind("input", 0) == 0;
    for (const char* a : allowed) {
      size_t n = std::strlen(a);
      bool prefix = n > 0 && a[n - 1] == '*';
      // For "Comp*", n is 5 and the first 4 characters are compared, so "Comp7" passes; without a
      // star the whole name must match.
      ok = ok || (prefix ? name.compare(0, n - 1, a, n - 1) == 0 : name == a);
    }
    std::remove(name.c_str());
    if (!ok) stray += " " + name;
  }
  if (!stray.empty()) {
    std::fprintf(stderr, "fuzz: files left behind:%s\n", stray.c_str());
    std::abort();
  }
}

uint8_t fuzz_take(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}
