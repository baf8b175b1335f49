#include "tools/batch/batch_commands.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/screen.h"
#include "core/text.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "trees/create_ged_data.h"
#include "trees/living_filter.h"
#include "trees/person_index.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_report.h"

namespace {


const char kUsage[] =
    "usage: stirpex-batch trees FILE [REPORT]\n"
    "       stirpex-batch split FILE XREF [--direction ancestors|descendants|all]\n"
    "                     [--spouses direct|all] [--generations N] [--output NEWFILE]\n"
    "                     [--living keep|private|omit]\n"
    "       stirpex-batch split-all FILE [--direction ancestors|descendants|all]\n"
    "                     [--spouses direct|all] [--generations N] [--living keep|private|omit]\n"
    "       stirpex-batch show FILE XREF [--grammar GRAMMAR]\n"
    "       stirpex-batch find FILE TEXT\n"
    "       stirpex-batch --help\n";

int usageError(const char* why) {
  std::fprintf(stderr, "stirpex-batch: %s\n%s", why, kUsage);
  return BATCH_USAGE;
}

// An option's word and the value it stands for.
struct Choice {
  const char* word;
  uint16_t value;
};

// Sets *field to the value of word among choices; false when word is none of them.
bool pickChoice(const char* word, std::initializer_list<Choice> choices, uint16_t* field) {
  for (const Choice& choice : choices)
    if (!std::strcmp(word, choice.word)) return *field = choice.value, true;
  return false;
}

// Applies the options from argv[first] on; an error text, or null.
const char* parseOptions(int argc, char** argv, int first, CreateGedData& data, bool allowOutput) {
  for (int i = first; i < argc; ++i) {
    std::string option = argv[i];
    if (i + 1 >= argc) return "option without its value";
    const char* value = argv[++i];
    if (option == "--direction") {
      if (!pickChoice(value, {{"ancestors", CREATE_GED_ANCESTORS}, {"descendants", CREATE_GED_DESCENDANTS},
                              {"all", CREATE_GED_ALL}}, &data.direction))
        return "--direction takes ancestors, descendants or all";
    } else if (option == "--spouses") {
      if (!pickChoice(value, {{"direct", CREATE_GED_DIRECT_SPOUSES}, {"all", CREATE_GED_ALL_SPOUSES}}, &data.spouses))
        return "--spouses takes direct or all";
    } else if (option == "--living") {
      if (!pickChoice(value, {{"keep", CREATE_GED_LIVING_KEEP}, {"private", CREATE_GED_LIVING_PRIVATE},
                              {"omit", CREATE_GED_LIVING_OMIT}}, &data.living))
        return "--living takes keep, private or omit";
    } else if (option == "--generations") {
      if (!ged_copy_field(data.generations, value)) return "--generations takes at most 8 characters";
    } else if (option == "--output" && allowOutput) {
      if (!ged_copy_field(data.fileName, value)) return "--output takes at most 99 characters";
    } else {
      return "unknown option";
    }
  }
  return nullptr;
}

// Says how many people a private split changed (nothing for keep).
void reportLiving(uint16_t mode, const TreeLivingCounts& counts) {
  std::string summary = livingSummary(mode, counts);
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
}

// False, with its message, when path is no file that can be read as a GEDCOM file.
bool batchSourceReadable(const char* path) {
  std::string problem = ged_source_problem(path);
  if (!problem.empty()) ged_screen().errorMessage(problem.c_str(), true);
  return problem.empty();
}

}  // namespace

const char* batchUsage() { return kUsage; }

std::unique_ptr<GedFile> batchOpenGedFile(const char* path) {
  if (!batchSourceReadable(path)) return nullptr;
  auto file = std::make_unique<GedFile>(path, stirpex::index::xrefBudgetFromEnvironment());
  if (file->problem().empty()) return file;
  ged_screen().errorMessage(file->problem().c_str(), true);
  return nullptr;
}

int batchTrees(int argc, char** argv) {
  if (argc < 1 || argc > 2) return usageError("trees takes FILE and an optional REPORT");
  std::unique_ptr<GedFile> file = batchOpenGedFile(argv[0]);
  if (!file || !createTreeReport(argv[0], argc > 1 ? argv[1] : TREE_REPORT_DEFAULT_NAME, *file))
    return BATCH_NOTHING_DONE;
  return BATCH_OK;
}

int batchSplit(int argc, char** argv) {
  if (argc < 2) return usageError("split takes FILE and XREF");
  CreateGedData data;
  createGedSplitDefaults(data);
  // The dialog's field keeps what fits of XREF; the walk is given it whole, at any length.
  ged_copy_field(data.xref, argv[1]);
  if (const char* error = parseOptions(argc, argv, 2, data, true)) return usageError(error);
  if (!validateCreateGedData(data)) return BATCH_USAGE;
  std::unique_ptr<GedFile> file = batchOpenGedFile(argv[0]);
  TreeLivingCounts counts;
  if (!file || !splitTree(argv[0], *file, data, &counts, argv[1])) return BATCH_NOTHING_DONE;
  reportLiving(data.living, counts);
  return BATCH_OK;
}

int batchSplitAll(int argc, char** argv) {
  if (argc < 1) return usageError("split-all takes FILE");
  CreateGedData data;
  createGedSplitAllDefaults(data);
  if (const char* error = parseOptions(argc, argv, 1, data, false)) return usageError(error);
  createGedForceSplitAll(data);
  if (!validateCreateGedData(data)) return BATCH_USAGE;
  if (splitAllRefusesSource(argv[0])) return BATCH_NOTHING_DONE;
  std::unique_ptr<GedFile> file = batchOpenGedFile(argv[0]);
  GedFileHandle treeList;  // this run's own list, whatever another run makes of the name
  if (!file || !createTreeReport(argv[0], TREE_REPORT_DEFAULT_NAME, *file, &treeList)) return BATCH_NOTHING_DONE;
  TreeLivingCounts counts;
  splitAllTrees(*file, argv[0], data, treeList.get(), &counts);
  std::fputs(
      "All trees split into separated GEDCOM files Splitall.out shows the names of these "
      "files.\n",
      stderr);
  reportLiving(data.living, counts);
  return BATCH_OK;
}

int batchFind(int argc, char** argv) {
  if (argc != 2) return usageError("find takes FILE and TEXT");
  // The names are read from the file itself: no index is needed.
  if (!batchSourceReadable(argv[0])) return BATCH_NOTHING_DONE;
  GedSource source(argv[0]);
  if (!source.ok()) {
    ged_screen().errorMessage(source.problem().c_str(), true);
    return BATCH_NOTHING_DONE;
  }
  PersonIndex people(source.readPath().c_str());
  bool any = false;
  people.find(argv[1], [&](uint64_t, const PersonRecord& p) {
    any = true;
    std::printf("%s\t%s\t%s\t%s\n", p.field[PERSON_XREF].c_str(), p.field[PERSON_NAME].c_str(),
                p.field[PERSON_BIRTH].c_str(), p.field[PERSON_DEATH].c_str());
  });
  return any ? BATCH_OK : BATCH_NOTHING_DONE;
}
