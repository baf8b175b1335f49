// Small helpers shared by the engine tests: a record of the error codes
// raised through ged_error, a scratch directory to work in, the generator of
// large files, and the shared real files when they stand beside the repository.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct GedNode;

// Codes raised while recordRaisedCode is the installed error handler.
std::vector<int16_t>& raisedCodes();
// Error handler that notes the code and lets the caller carry on (result 1).
int16_t recordRaisedCode(int16_t code, GedNode* node);
// How often code was raised.
int countRaised(int16_t code);

// A fresh directory under /tmp, current for the object's life, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const char* prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_, old_;
};

// The bytes of the file at path ("" when it cannot be read).
std::string readFile(const std::string& path);
// Writes bytes as the whole file at path.
void writeFile(const std::string& path, const std::string& bytes);

// Writes a file of stirpex-gen with the given options to path; false when the generator failed.
bool generateGedcom(const std::string& options, const std::string& path);
// The path of a file of stirpex-gen with the given options, named name in a temporary
// folder of its own that is removed when the process ends; "" when the generator failed.
// Each caller keeps the path it got (benchmarks make their file once).
std::string generatedGedcomFile(const std::string& options, const std::string& name);

// The shared folder's entry name (say "testdata") beside the repository, or "" when a
// clone has none; a test that needs it skips with a message then:
//   std::string dir = sharedPath("testdata");
//   if (dir.empty()) GTEST_SKIP() << kNoShared;
std::string sharedPath(const std::string& name);
extern const char kNoShared[];
