/*
 * Gives the engine tests a record of what was raised, scratch directories, generated files and a
 * cap on file size. Two process-wide lists hold the record: warnings reach them through one
 * reporter, thrown errors through the functions that run an action and catch what it throws.
 * Nothing here empties the lists, so a test that counts must start by clearing them through the
 * references it gets. The working directory, the size limit and its signal handler belong to the
 * whole process; their objects restore them on destruction and so must end in reverse order of
 * creation.
 */
#include "support/test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/reporter.h"

using namespace stirpex::core;

namespace {

std::vector<int16_t>& codesNoted() {
  static std::vector<int16_t> codes;
  return codes;
}

std::vector<std::string>& textsNoted() {
  static std::vector<std::string> texts;
  return texts;
}

// The code whose message text begins with (up to a reason on the next line), or 0.
int16_t codeOfText(const std::string& text) {
  // Only the first line is compared, since a reason may follow the message after a line end. Codes
  // are tried upwards from 1, so of two codes with the same text the lower is reported.
  std::string first = text.substr(0, text.find('\n'));
  for (int code = 1; code < 500; ++code) {
    std::string message = errorAction(static_cast<int16_t>(code)).text;
    if (!message.empty() && message == first) return static_cast<int16_t>(code);
  }
  return 0;
}

// Notes the code of every numbered warning raised, each time it is raised.
class RecordingReporter : public stirpex::core::Reporter {
 public:
  // A text that matches no code goes to the other list, so no warning is dropped.
  void warning(const std::string& text) override {
    if (int16_t code = codeOfText(text))
      codesNoted().push_back(code);
    else
      textsNoted().push_back(text);
  }
  void error(const std::string& text) override { warning(text); }
  void notice(const std::string& text) override { textsNoted().push_back(text); }

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

RecordingReporter recorder;
// The operation the warnings are raised in while recording is on.
std::unique_ptr<stirpex::core::Reporter::Operation> recording;

}  // namespace

std::vector<int16_t>& raisedCodes() { return codesNoted(); }

stirpex::core::Reporter& recordingReporter() { return recorder; }

std::vector<std::string>& raisedTexts() { return textsNoted(); }

void recordRaisedCodes(bool on) {
  // Turning recording on twice keeps the operation already running, and turning it off when none
  // runs does nothing.
  if (on && !recording) recording = std::make_unique<stirpex::core::Reporter::Operation>(recorder);
  if (!on) recording.reset();
}

int16_t raisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const stirpex::core::Error& error) {
    // The recorder is called directly, so the carried warning is noted even while recording is
    // off, and it stands before the error's own code in the list.
    if (!error.warning().empty()) recorder.warning(error.warning());
    if (error.code() != 0) raisedCodes().push_back(static_cast<int16_t>(error.code()));
    return static_cast<int16_t>(error.code());
  }
  return 0;
}

std::string thrownText(const std::function<void()>& action) {
  try {
    action();
  } catch (const stirpex::core::Error& error) {
    if (!error.warning().empty()) recorder.warning(error.warning());
    using Kind = stirpex::core::Error::Kind;
    if (error.kind() == Kind::Refusal) return "refused: " + error.text();
    if (error.kind() == Kind::Failure) return "failed: " + error.text();
    return error.text();
  }
  return "none";
}

int countRaised(int16_t code) {
  return static_cast<int>(std::count(raisedCodes().begin(), raisedCodes().end(), code));
}

ScratchDir::ScratchDir(const char* prefix) {
  // mkdtemp replaces the six X in place, so the pattern has to be a writable string.
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  dir_ = ::mkdtemp(pattern.data());
  old_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The directory is left before it is removed. The error_code overloads keep a failure from
  // throwing out of the destructor.
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(dir_, ec);
}

bool generateGedcom(const std::string& options, const std::string& path) {
  // The path is quoted to reach the generator as one word; the options are not, so that the shell
  // splits them.
  std::string command = std::string(STIRPEX_GEN_BIN) + " " + options + " -o '" + path + "'";
  return std::system(command.c_str()) == 0;
}

std::string generatedGedcomFile(const std::string& options, const std::string& name) {
  char tmpl[] = "/tmp/stirpex_generatedXXXXXX";
  if (!::mkdtemp(tmpl)) return {};
  static std::vector<std::filesystem::path> dirs;  // removed at the end
  // Registered once, when the first folder is made. The static vector is constructed before this
  // registration, so at exit the handler runs before the vector is destroyed.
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
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> randomTreeFileLines(std::mt19937& random, bool odd, int missing) {
  const char* kinds[] = {"INDI", "FAM", "NOTE", "SOUR"};
  const char* tags[] = {"FAMS", "FAMC", "HUSB", "WIFE", "CHIL", "NOTE", "SOUR", "ASSO"};
  int records = 2 + static_cast<int>(random() % 40);
  std::vector<std::string> text = {"0 HEAD"};
  for (int r = 0; r < records; ++r) {
    std::string level = odd && random() % 10 == 0 ? (random() % 2 ? "1 " : "  0 ") : "0 ";
    // The odd number is drawn from 0 to r: it may repeat an earlier record's or be r itself.
    int xref = odd && random() % 10 == 0 ? static_cast<int>(random() % (r + 1)) : r;
    text.push_back(level + "@R" + std::to_string(xref) + "@ " + kinds[random() % 4]);
    if (random() % 3) text.push_back("1 NAME Name " + std::to_string(random() % 5));
    if (odd && random() % 10 == 0) text.push_back("1 NOTE " + std::string(300, 'n') + " @R1@");
    // Up to four pointer lines. With 10 records and missing 4 the numbers run from 0 to 13, and 10
    // to 13 name no record.
    for (int p = static_cast<int>(random() % 5); p > 0; --p)
      text.push_back(std::to_string(1 + random() % 2) + " " + tags[random() % 8] + " @R" +
                     std::to_string(random() % (records + missing)) + "@");
  }
  text.push_back("0 TRLR");
  return text;
}

std::vector<std::string> danglingPointers(const std::string& text) {
  std::set<std::string> records;
  std::vector<std::string> pointers;
  static const std::regex level0(R"(^0 @([^@]+)@ )");
  // The first character may not be #, which leaves out escapes such as @#DJULIAN@. Neither pattern
  // is tied to the line's end, so a CR left by getline does no harm.
  static const std::regex pointer(R"(^\d+ (?:@[^@]+@ )?\S+ @([^@#][^@]*)@)");
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, level0))
      records.insert(m[1]);
    else if (std::regex_search(line, m, pointer))
      pointers.push_back(m[1]);
  }
  std::vector<std::string> dangling;
  // Checked only after the whole text is read, because a pointer may stand before its record.
  // Repeated pointers are kept.
  for (const std::string& p : pointers)
    if (!records.count(p)) dangling.push_back(p);
  return dangling;
}

FileSizeLimit::FileSizeLimit(rlim_t limit) {
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  // By default SIGXFSZ ends the process; ignored, it lets the write return an error.
  previous_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit low = saved_;
  // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft limit
  // again without privileges.
  low.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &low);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  // The handler comes back after the limit is lifted, so no write meets the low limit with the
  // signal active.
  std::signal(SIGXFSZ, previous_);
}
