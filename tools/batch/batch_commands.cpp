#include "tools/batch/batch_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/charset.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/text.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "index/volumes.h"
#include "tools/batch/batch_screen.h"
#include "tools/batch/output_format.h"
#include "trees/living_filter.h"
#include "trees/person_index.h"
#include "trees/requests.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_back_links.h"
#include "trees/tree_report.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::trees;

namespace stirpex::batch {

namespace {

BatchReporter& reporter() { return batchReporter(); }

const char kUsage[] =
    "usage: stirpex-batch trees FILE [REPORT]\n"
    "       stirpex-batch split FILE XREF [--direction ancestors|descendants|all]\n"
    "                     [--spouses direct|all] [--generations N] [--output NEWFILE]\n"
    "                     [--living keep|private|omit] [--details all|minimal]\n"
    "       stirpex-batch split-all FILE [--direction ancestors|descendants|all]\n"
    "                     [--spouses direct|all] [--generations N] [--living keep|private|omit]\n"
    "                     [--details all|minimal]\n"
    "       stirpex-batch show FILE XREF [--grammar GRAMMAR]\n"
    "       stirpex-batch find FILE TEXT [--format text|tsv|json]\n"
    "       stirpex-batch summary FILE [--format text|tsv|json]\n"
    "       stirpex-batch --help\n";

// Returns the status as well as printing, so a caller can leave with one statement. The line feed
// after why is added here.
int usageError(const char* why) {
  std::fprintf(stderr, "stirpex-batch: %s\n%s", why, kUsage);
  return BATCH_USAGE;
}

// An option's word and the value it stands for.
template <typename Value>
struct Choice {
  const char* word;
  Value value;
};

// Sets *field to the value of word among choices; false when word is none of them.
template <typename Value>
bool pickChoice(const char* word, std::initializer_list<Choice<Value>> choices, Value* field) {
  for (const Choice<Value>& choice : choices)
    if (!std::strcmp(word, choice.word)) return *field = choice.value, true;
  return false;
}

// The options of a split as given: the walk's choices, the generations as typed, the output.
struct SplitOptions {
  WalkChoice walk;
  std::string generations = std::to_string(GENERATIONS_DEFAULT);
  std::string output = SplitRequest{}.output;
};

// Applies the options from argv[first] on; an error text, or null.
const char* parseOptions(int argc, char** argv, int first, SplitOptions& options, bool allowOutput) {
  WalkChoice& walk = options.walk;
  for (int i = first; i < argc; ++i) {
    std::string option = argv[i];
    if (i + 1 >= argc) return "option without its value";
    const char* value = argv[++i];
    if (option == "--direction") {
      if (!pickChoice<Direction>(value, {{"ancestors", Direction::Ancestors}, {"descendants", Direction::Descendants},
                                         {"all", Direction::All}}, &walk.direction))
        return "--direction takes ancestors, descendants or all";
    } else if (option == "--spouses") {
      if (!pickChoice<Spouses>(value, {{"direct", Spouses::Direct}, {"all", Spouses::All}}, &walk.spouses))
        return "--spouses takes direct or all";
    } else if (option == "--living") {
      if (!pickChoice<Living>(value, {{"keep", Living::Keep}, {"private", Living::Private}, {"omit", Living::Omit}},
                              &walk.living))
        return "--living takes keep, private or omit";
    } else if (option == "--details") {
      if (!pickChoice<Details>(value, {{"all", Details::All}, {"minimal", Details::Minimal}}, &walk.details))
        return "--details takes all or minimal";
    } else if (option == "--generations") {
      options.generations = value;
    } else if (option == "--output" && allowOutput) {
      options.output = value;
    } else {
      return "unknown option";
    }
  }
  return nullptr;
}

// The checks of a split's start, generations and new file in order, each refusal said; true
// when all pass, the generations then in options.walk.
bool splitOptionsOk(const std::string& start, SplitOptions& options) {
  std::optional<int32_t> generations = parseGenerations(options.generations);
  if (start.empty()) reporter().notice(BAD_XREF_TEXT);
  if (!generations) reporter().notice(badGenerationsText(options.generations));
  if (options.output.empty()) reporter().notice(MISSING_FILE_NAME_TEXT);
  if (start.empty() || !generations || options.output.empty()) return false;
  options.walk.generations = *generations;
  return true;
}

// Says how many people a private split changed (nothing for keep).
void reportLiving(Living mode, const TreeLivingCounts& counts) {
  std::string summary = livingSummary(mode, counts);
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
}

// Says how many pointers the split dropped with the records they name (nothing for none).
void reportDropped(const TreeLivingCounts& counts, bool several) {
  std::string summary = droppedPointersSummary(counts, several);
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
}

// False, with its message, when path is no file that can be read as a GEDCOM file. A file
// that is not there is nothing done, not a failure of the run.
bool batchSourceReadable(const char* path) {
  if (int missing = readProblem(path); missing == ENOENT || missing == ENOTDIR) {
    reporter().error(openFailedText("opening", path, missing));
    return false;
  }
  std::string problem = sourceProblem(path);
  if (!problem.empty()) reporter().error(problem);
  return problem.empty();
}

// Says nothing and shows no status: for a job whose warnings another job says.
class QuietReporter : public core::Reporter {
 public:
  void notice(const std::string&) override {}
  void error(const std::string&) override {}

 protected:
  std::unique_ptr<core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

}  // namespace

const char* batchUsage() { return kUsage; }

std::unique_ptr<GedFile> batchOpenGedFile(const char* path) {
  return batchOpenGedFile(path, index::xrefBudgetFromEnvironment());
}

std::unique_ptr<GedFile> batchOpenGedFile(const char* path, size_t xrefBudget) {
  if (!batchSourceReadable(path)) return nullptr;
  auto file = std::make_unique<GedFile>(path, xrefBudget, &reporter());
  if (file->problem().empty()) return file;
  reporter().error(file->problem());
  return nullptr;
}

int batchTrees(int argc, char** argv) {
  if (argc < 1 || argc > 2) return usageError("trees takes FILE and an optional REPORT");
  ReportRequest request;
  if (argc > 1) request.report = argv[1];
  request.sort = trees::sortOptionsFromEnvironment();
  std::unique_ptr<GedFile> file = batchOpenGedFile(argv[0], treeReportXrefBudget(argv[0], index::xrefBudgetFromEnvironment()));
  if (!file || !createTreeReport(*file, request, reporter())) return BATCH_NOTHING_DONE;
  return BATCH_OK;
}

int batchSplit(int argc, char** argv) {
  if (argc < 2) return usageError("split takes FILE and XREF");
  SplitOptions options;
  if (const char* error = parseOptions(argc, argv, 2, options, true)) return usageError(error);
  if (!splitOptionsOk(argv[1], options)) return BATCH_USAGE;
  SplitRequest request{argv[1], options.output, options.walk};
  std::unique_ptr<GedFile> file = batchOpenGedFile(argv[0]);
  TreeLivingCounts counts;
  if (!file || !splitTree(*file, request, reporter(), &counts)) return BATCH_NOTHING_DONE;
  reportLiving(request.walk.living, counts);
  reportDropped(counts, false);
  return BATCH_OK;
}

int batchSplitAll(int argc, char** argv) {
  if (argc < 1) return usageError("split-all takes FILE");
  SplitOptions options;
  options.generations = GENERATIONS_ALL_TEXT;  // each tree whole unless narrowed
  if (const char* error = parseOptions(argc, argv, 1, options, false)) return usageError(error);
  SplitAllRequest request;
  request.threads = splitThreadsFromEnvironment();
  options.output = request.nameTemplate;
  if (!splitOptionsOk("All Trees", options)) return BATCH_USAGE;
  request.walk = options.walk;
  checkSplitAllSource(argv[0]);
  ReportRequest report;
  report.sort = trees::sortOptionsFromEnvironment();
  // Past what the map can stand for, the map would sit beside the join that marks the trees,
  // and the splits find their records as fast through the index's pages.
  std::unique_ptr<GedFile> file =
      batchOpenGedFile(argv[0], treeReportXrefBudget(argv[0], index::xrefBudgetFromEnvironment()));
  GedFileHandle treeList;  // this run's own list, whatever another run makes of the name
  TreeBackLinks backLinks;
  // The list of trees is one of this command's outputs: named with the new files or not at all.
  HeldOutputs held;
  if (!file || !createTreeReport(*file, report, reporter(), &treeList, &backLinks, &held)) return BATCH_NOTHING_DONE;
  TreeLivingCounts counts;
  SplitAllLeftOut leftOut;
  splitAllTrees(*file, request, reporter(), treeList.get(), &counts, &leftOut, &backLinks, &held);
  std::fputs(
      "All trees split into separated GEDCOM files Splitall.out shows the names of these "
      "files.\n",
      stderr);
  reportLiving(request.walk.living, counts);
  if (std::string summary = splitAllLeftOutSummary(leftOut); !summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
  reportDropped(counts, true);
  return BATCH_OK;
}

int batchFind(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && !std::strcmp(argv[2], "--format")))
    return usageError("find takes FILE, TEXT and an optional --format");
  std::optional<OutputFormat> format = argc == 4 ? parseOutputFormat(argv[3]) : OutputFormat::Text;
  if (!format) return usageError("--format takes text, tsv or json");
  // The names are read from the file itself.
  if (!batchSourceReadable(argv[0])) return BATCH_NOTHING_DONE;
  GedSource source(argv[0]);
  if (!source.ok()) {
    reporter().error(source.problem());
    return BATCH_NOTHING_DONE;
  }
  // The index, built without a word, tells only which of the lines of an xref defined twice
  // is its record.
  std::vector<uint64_t> superseded;
  {
    QuietReporter quiet;
    index::VolumeFiles volumes(source.readPath());
    superseded = index::buildIndex(volumes, index::xrefBudgetFromEnvironment(), &quiet)->superseded();
  }  // its memory is the list's
  // Only the people found are listed, in parts read at once: the list is the answer.
  PersonListOptions options;
  options.only = argv[1];
  options.superseded = &superseded;
  PersonIndex people(source.readPath().c_str(), detectCharsetOfPath(source.readPath().c_str()), options);
  bool any = false;
  if (*format == OutputFormat::Tsv) std::fputs("XREF\tNAME\tBIRTH\tDEATH\n", stdout);
  if (*format == OutputFormat::Json) std::printf("{\"file\": %s, \"people\": [", jsonString(argv[0]).c_str());
  people.find(argv[1], [&](uint64_t, const PersonRecord& p) {
    std::string xref = cleanField(p.field[PERSON_XREF]), name = cleanField(p.field[PERSON_NAME]);
    std::string birth = cleanField(p.field[PERSON_BIRTH]), death = cleanField(p.field[PERSON_DEATH]);
    if (*format == OutputFormat::Text) {
      std::printf("%s\t%s\t%s\t%s\n", xref.c_str(), name.c_str(), birth.c_str(), death.c_str());
    } else if (*format == OutputFormat::Tsv) {
      std::fputs(tsvRow({xref, name, birth, death}).c_str(), stdout);
    } else {
      std::printf("%s\n  {\"xref\": %s, \"name\": %s, \"birth\": %s, \"death\": %s}", any ? "," : "",
                  jsonString(xref).c_str(), jsonString(name).c_str(), jsonString(birth).c_str(),
                  jsonString(death).c_str());
    }
    any = true;
  });
  if (*format == OutputFormat::Json) std::fputs(any ? "\n]}\n" : "]}\n", stdout);
  return any ? BATCH_OK : BATCH_NOTHING_DONE;
}

}  // namespace stirpex::batch
