#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "index/ged_source.h"

using namespace stirpex::index;

namespace stirpex::app {

namespace {

const char kUsage[] =
    "usage: stirpex [FILE.GED]\n"
    "       stirpex --help | --version\n"
    "Shows and prunes GEDCOM genealogy files in a text-mode window system; it needs a\n"
    "terminal. With FILE.GED the program starts with that file chosen: its Action\n"
    "dialog asks what to do with it, as after F3. stirpex-batch does the same jobs\n"
    "without the screen.\n"
    "  -h, --help     this text\n"
    "  -V, --version  the program's version\n";

// Follows what is wrong with the words of a command line.
const char kTryHelp[] = "\nTry 'stirpex --help'.";

// Why path cannot be opened as a GEDCOM file; empty when it can.
std::string fileProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
  if (::access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
  return sourceProblem(path);
}

// What the command line asks for.
struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action{Action::Run};
  std::string file;     // Run: the GEDCOM file to open at the start (empty: none)
  std::string problem;  // Refuse: why, without the program's name
};

// Reads argv[1..argc-1] into what it asks for.
CommandLine readCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnded = false, fileGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (word == "-h" || word == "--help")) {
      return {CommandLine::Action::Help, {}, {}};
    } else if (!optionsEnded && (word == "-V" || word == "--version")) {
      return {CommandLine::Action::Version, {}, {}};
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      return {CommandLine::Action::Refuse, {}, "unknown option " + word + kTryHelp};
    } else if (fileGiven) {
      return {CommandLine::Action::Refuse, {}, "one GEDCOM file at a time: " + word + " is one too many" + kTryHelp};
    } else {
      line.file = word;
      fileGiven = true;
    }
  }
  if (!fileGiven) return line;
  if (std::string problem = fileProblem(line.file); !problem.empty())
    return {CommandLine::Action::Refuse, {}, problem};
  return line;
}

// Writes text to standard output: 0, or 255 when it could not all be written.
int printed(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "stirpex: writing the standard output: %s\n", std::strerror(errno));
  return 255;
}

}  // namespace

int answerCommandLine(int argc, char** argv, std::string* startFile) {
  CommandLine line = readCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Help: return printed(kUsage);
    case CommandLine::Action::Version: return printed(std::string("stirpex ") + STIRPEX_VERSION + "\n");
    case CommandLine::Action::Refuse:
      std::fprintf(stderr, "stirpex: %s\n", line.problem.c_str());
      return COMMAND_LINE_USAGE;
    case CommandLine::Action::Run: break;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("stirpex: needs a terminal for its standard input and output; "
               "stirpex-batch runs without one\n", stderr);
    return COMMAND_LINE_USAGE;
  }
  *startFile = line.file;
  return -1;
}

}  // namespace stirpex::app
