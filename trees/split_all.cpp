#include "trees/split_all.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/file_handle.h"
#include "core/reporter.h"
#include "core/text.h"
#include "index/file_ops.h"
#include "index/ged_file.h"
#include "index/hash_table.h"
#include "trees/split_tree.h"
#include "trees/tree_input.h"
#include "trees/splitall_format.h"
#include "trees/tree_output.h"

namespace {

// Names AA.AAA to ZZ.ZZZ: five letters, 26^5 of them.
constexpr long kNameCount = 26L * 26 * 26 * 26 * 26;

// The first name from *next on that nothing has; "" when none is free.
std::string firstFreeName(const std::string& stem, long* next) {
  for (; *next < kNameCount; ++*next) {
    std::string name = splitAllName(stem, *next);
    struct stat info;
    if (lstat(name.c_str(), &info) != 0) return name;
  }
  return "";
}

// The tree number text: cut at its first blank, CR or LF.
std::string numberText(const std::string& line) {
  return line.substr(0, line.find_first_of(" \r\n"));
}

}  // namespace

std::string splitAllStem(const char* nameTemplate) {
  std::string path(nameTemplate);
  if (path.size() >= SPLITALL_TEMPLATE_SIZE) path.resize(SPLITALL_TEMPLATE_SIZE - 1);
  size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name.substr(0, 4);
}

std::string splitAllName(const std::string& stem, long number) {
  char letters[5];
  for (int i = 4; i >= 0; --i) {
    letters[i] = static_cast<char>('A' + number % 26);
    number /= 26;
  }
  return stem + letters[0] + letters[1] + '.' + letters[2] + letters[3] + letters[4];
}

bool splitAllRefusesSource(const char* gedFileName, stirpex::core::Reporter& reporter) {
  if (!treeSamePath(gedFileName, SPLITALL_OUT_NAME) &&
      !treeSameFile(gedFileName, SPLITALL_OUT_NAME))
    return false;
  reporter.notice("The list of new files splitall.out must not be the open GEDCOM file\n");
  return true;
}

namespace stirpex::trees {

void splitAllTrees(GedFile& gedFile, const SplitAllRequest& request, core::Reporter& reporter, FILE* treeList,
                   TreeLivingCounts* counts) {
  core::Reporter::Operation operation(reporter);  // each warning once for all the trees
  if (splitAllRefusesSource(gedFile.source().path().c_str(), reporter)) return;
  GedFileHandle opened;
  if (!treeList) {
    opened.reset(gedhash_fopen(SPLITALL_IN_NAME, "rb"));
    if (!opened) return;
    treeList = opened.get();
  }
  TreeOutput out;
  if (!out.open(SPLITALL_OUT_NAME)) return;
  std::string stem = splitAllStem(request.nameTemplate.c_str());
  auto nameOf = [&stem](long number) { return splitAllName(stem, number); };
  // One input for every tree: what one split read stays in its cache for the next.
  TreeInput input(gedFile.source().readPath().c_str());
  TreeInput* shared = input.ok() ? &input : nullptr;
  std::string numberLine, startLine;
  long next = 0;
  bool first = true;
  while (splitallReadEntry(treeList, &numberLine, &startLine)) {
    TreeOutput tree;
    bool written = splitTreeTo(gedFile, startLine, request.walk, [&]() -> TreeOutput* {
      std::string name = firstFreeName(stem, &next);
      if (name.empty()) throw stirpex::core::Error("Error unique gedcom file");
      return tree.open(name) ? &tree : nullptr;
    }, reporter, counts, shared);
    if (!written) continue;
    // The name is taken only now, never over a file that came meanwhile (another run's).
    std::string name = tree.commitFree(nameOf, &next, kNameCount);
    if (name.empty()) throw stirpex::core::Error("Error unique gedcom file");
    if (first) {
      treeWrite(out.stream(), SPLITALL_OUT_TITLE);
      treeWrite(out.stream(), splitallOutLine(SPLITALL_HEAD_TREE, SPLITALL_HEAD_FILE));
      first = false;
    }
    treeWrite(out.stream(), splitallOutLine(numberText(numberLine).c_str(), name.c_str()));
  }
  out.commit();
}

}  // namespace stirpex::trees
