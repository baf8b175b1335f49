#include "tools/batch/show.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/node.h"
#include "core/arena.h"
#include "core/reporter.h"
#include "core/reader.h"
#include "index/ged_file.h"
#include "tools/batch/batch_commands.h"
#include "tools/batch/batch_screen.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_file.h"
#include "grammar/grammar_surface.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::grammar;

namespace stirpex::batch {

namespace {

void usage() { std::fputs("usage: stirpex-batch show FILE XREF [--grammar GRAMMAR]\n", stderr); }

struct ShowArgs {
  const char* file = nullptr;
  const char* xref = nullptr;
  std::string grammar;
};

bool parseArgs(int argc, char** argv, ShowArgs* args) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--grammar") == 0 && i + 1 < argc)
      args->grammar = argv[++i];
    else if (args->file == nullptr)
      args->file = argv[i];
    else if (args->xref == nullptr)
      args->xref = argv[i];
    else
      return false;
  }
  return args->file != nullptr && args->xref != nullptr;
}

// The level-0 line renderRecord is given: the xref between "@" signs, one leading "@" dropped.
std::string recordLine(const char* xref) {
  std::string key = xref[0] == '@' ? xref + 1 : xref;
  if (size_t at = key.find('@'); at != std::string::npos) key.resize(at);
  return "0 @" + key + "@";
}

// Why the grammar at path cannot be read ("" when it can): a folder, a pipe (never waited
// for) or the system's reason.
std::string grammarProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
  }
  if (int problem = readProblem(path)) return std::strerror(problem);
  return "";
}

}  // namespace

int batchShow(int argc, char** argv) {
  ShowArgs args;
  if (!parseArgs(argc, argv, &args)) {
    usage();
    return BATCH_USAGE;
  }
  // A file that cannot be had is nothing done (1), not a wrong command line. A pipe is not
  // waited for; a folder or a pipe is told by the open below, as for every command.
  if (int problem = readProblem(args.file)) {
    std::fprintf(stderr, "stirpex-batch: cannot open %s: %s\n", args.file, std::strerror(problem));
    return BATCH_NOTHING_DONE;
  }
  if (args.grammar.empty()) args.grammar = grammarFilePath();
  // Without a name the grammar was not found at all.
  std::string why = args.grammar.empty() ? std::strerror(ENOENT) : grammarProblem(args.grammar);
  FILE* grammarStream = why.empty() ? std::fopen(args.grammar.c_str(), "rb") : nullptr;
  if (why.empty() && grammarStream == nullptr) why = std::strerror(errno);
  if (grammarStream == nullptr) {
    std::fprintf(stderr, "stirpex-batch: cannot open grammar %s: %s\n",
                 args.grammar.empty() ? GRAMMAR_FILE_NAME : args.grammar.c_str(), why.c_str());
    return BATCH_NOTHING_DONE;
  }
  std::unique_ptr<GedFile> opened = batchOpenGedFile(args.file);
  if (!opened) {
    std::fclose(grammarStream);
    return BATCH_NOTHING_DONE;
  }
  GedFile& file = *opened;
  std::string line = recordLine(args.xref);
  int status = 0;
  if (file.lookup(line.c_str() + 2) == GED_NO_PLACE) {
    std::fputs("Record Not Found\n", stderr);
    status = BATCH_NOTHING_DONE;
  } else {
    using namespace stirpex::grammar;
    Grammar grammar(grammarStream, standardActions(), batchReporter());
    GrammarGrid grid;
    {
      core::Reporter::Operation rendering(batchReporter());                           // each warning once
      RenderContext context(grammar, &file, &grid, file.charset(), batchReporter());
      renderRecord(context, line.c_str());
    }
    for (const std::string& row : grid.rows()) std::printf("%s\n", row.c_str());
  }
  std::fclose(grammarStream);
  return status;
}

}  // namespace stirpex::batch
