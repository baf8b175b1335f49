// Small helpers shared by the engine tests: a record of the numbered errors
// raised (the warnings shown and the errors thrown), a scratch directory to
// work in, the generator of large files, and the shared real files when they
// stand beside the repository.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace stirpex::core {
class Reporter;
}

// Codes of the numbered warnings shown while recordRaisedCodes is on, and of the errors
// caught by raisedBy and thrownText (the warning an error carries first).
std::vector<int16_t>& raisedCodes();
// Runs (on) an operation of a reporter that notes the code of every numbered warning raised
// on this thread (the texts of the others are kept in raisedTexts()), each as often as it
// was raised, or (off) ends it.
void recordRaisedCodes(bool on);
// The reporter whose warnings recordRaisedCodes notes: hand it to what raises them.
stirpex::core::Reporter& recordingReporter();
// Texts shown as warnings while recordRaisedCodes is on that are no numbered error's.
std::vector<std::string>& raisedTexts();
// Runs action; the code of the error it throws (stirpex::core::Error), noted in
// raisedCodes() as well, or 0 when it throws none or one without a number.
int16_t raisedBy(const std::function<void()>& action);
// Runs action: the text of the fatal error it throws, "refused: TEXT" or "failed: TEXT" for
// one after which the program goes on (shown in a notice, or in an error box), or "none"
// when it throws none.
std::string thrownText(const std::function<void()>& action);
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

// The pointers of a GEDCOM text that name no record of it, in the order they stand.
std::vector<std::string> danglingPointers(const std::string& text);

// The lines of a small file of random records (INDI, FAM, NOTE, SOUR) and pointers, the same
// for the same state of random. A pointer names one of the records, or with missing > 0 one
// of the missing records after them. odd adds what only the walk over the file reads:
// duplicated xrefs, xrefs on level-1 lines, level-0 lines led by blanks, long lines.
std::vector<std::string> randomTreeFileLines(std::mt19937& random, bool odd, int missing);

// Files this process writes may grow to at most limit bytes while the object lives (a full
// disk without filling one); a write past it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int);
};
