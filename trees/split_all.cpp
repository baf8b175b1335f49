#include "trees/split_all.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "core/errors.h"
#include "core/file_handle.h"
#include "core/reporter.h"
#include "core/text.h"
#include "index/file_ops.h"
#include "index/ged_file.h"
#include "trees/split_tree.h"
#include "trees/tree_walk.h"
#include "trees/visited_set.h"
#include "trees/tree_input.h"
#include "trees/splitall_format.h"
#include "trees/tree_output.h"

using namespace stirpex;
using namespace stirpex::trees;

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

// True when the walk takes every relative in every generation: each tree is written whole.
bool takesWholeTrees(const WalkChoice& walk) {
  return walk.direction == Direction::All && walk.generations >= GENERATIONS_ALL;
}

// Where a walk tells its people: each individual adds one to *individuals.
std::function<void(const char*, uint32_t, bool)> countInto(long* individuals) {
  return [individuals](const char*, uint32_t, bool individual) {
    if (individual) ++*individuals;
  };
}

// Counts the individuals of start's tree (number tree) that a walk of every relative in every
// generation reaches, outside the people of other trees in claimed, and claims its records.
long countWholeTree(const GedFile& gedFile, TreeInput& input, const std::string& startLine, TreeVisitedSet& claimed,
                    int32_t tree, const TreeBackLinks* backLinks, stirpex::core::Reporter& reporter) {
  char key[TREE_LINE_SIZE];
  stripXref(key, startLine.c_str());
  const stirpex::index::XrefIndex* index = &gedFile.index();
  uint64_t offset = indexOffset(index, key);
  if (offset == TREE_NO_PLACE) return 0;
  // Its records were counted as its split wrote them.
  stirpex::core::Reporter::Status status(reporter, SPLIT_STATUS_TEXT, SPLIT_STATUS_TITLE,
                                         stirpex::core::Reporter::Status::Count::None);
  TreeVisitedSet visited(index);
  TreeWalk walk;
  walk.input = &input;
  walk.index = index;
  walk.visited = &visited;
  walk.reporter = &reporter;
  walk.generations = GENERATIONS_ALL;
  walk.direction = Direction::All;
  walk.spouses = Spouses::All;
  walk.sourceName = gedFile.source().path();
  walk.missing = [](const char*) {};  // the split of the tree has warned already
  walk.excluded = &claimed;
  walk.ownTree = tree;
  long individuals = 0;
  walk.metPerson = countInto(&individuals);
  walk.backLinks = backLinks && !backLinks->empty() ? backLinks : nullptr;
  markVisited(key, &visited, 0, offset);
  input.seek(offset);
  storeXrefs(walk, nullptr);
  return individuals;
}

// Appends the people left out, per tree, to "splitall.out".
void writeLeftOut(FILE* out, const SplitAllLeftOut& leftOut) {
  treeWrite(out, "\r\n");
  treeWrite(out, SPLITALL_LEFT_OUT_TITLE);
  treeWrite(out, splitallOutLine(SPLITALL_HEAD_TREE, SPLITALL_HEAD_PEOPLE));
  for (const auto& [tree, people] : leftOut.trees)
    treeWrite(out, splitallOutLine(tree.c_str(), std::to_string(people).c_str()));
}

}  // namespace

std::string splitAllLeftOutSummary(const SplitAllLeftOut& leftOut) {
  if (leftOut.people == 0) return "";
  size_t trees = leftOut.trees.size();
  std::string text = std::to_string(leftOut.people) + (leftOut.people == 1 ? " person" : " people") + " of " +
                     (trees == 1 ? "tree " : "trees ");
  for (size_t i = 0; i < trees && i < SPLITALL_LEFT_OUT_NAMED; ++i) {
    if (i > 0) text += i + 1 == trees ? " and " : ", ";
    text += leftOut.trees[i].first;
  }
  if (trees > SPLITALL_LEFT_OUT_NAMED) text += " and " + std::to_string(trees - SPLITALL_LEFT_OUT_NAMED) + " more";
  text += leftOut.people == 1 ? " was" : " were";
  text += " beyond the generations or relatives chosen and in no file (see splitall.out).";
  return text;
}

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

namespace stirpex::trees {

void checkSplitAllSource(const char* gedFileName) {
  if (!treeSamePath(gedFileName, SPLITALL_OUT_NAME) && !treeSameFile(gedFileName, SPLITALL_OUT_NAME)) return;
  throw stirpex::core::Error("The list of new files splitall.out must not be the open GEDCOM file\n",
                             stirpex::core::Error::Kind::Refusal);
}

void splitAllTrees(const GedFile& gedFile, const SplitAllRequest& request, core::Reporter& reporter, FILE* treeList,
                   TreeLivingCounts* counts, SplitAllLeftOut* leftOut, const TreeBackLinks* backLinks) {
  core::Reporter::Operation operation(reporter);  // each warning once for all the trees
  checkSplitAllSource(gedFile.source().path().c_str());
  gedFile.source().checkUnchanged();
  GedFileHandle opened;
  if (!treeList) {
    opened.reset(gedhash_fopen(SPLITALL_IN_NAME, "rb"));
    if (!opened) return;
    treeList = opened.get();
  }
  TreeOutput out;
  if (!out.open(SPLITALL_OUT_NAME)) return;
  core::Reporter::Run run(reporter, SPLIT_STATUS_TEXT, SPLIT_STATUS_TITLE);  // one box and count for all the trees
  std::string stem = splitAllStem(request.nameTemplate.c_str());
  auto nameOf = [&stem](long number) { return splitAllName(stem, number); };
  // One input for every tree: what one split read stays in its cache for the next.
  TreeInput input(gedFile.source().readPath().c_str());
  TreeInput* shared = input.ok() ? &input : nullptr;
  std::string numberLine, startLine;
  long next = 0;
  bool first = true;
  const bool whole = takesWholeTrees(request.walk);
  // Whole trees that touch nowhere cannot reach each other's people: no walk is kept apart.
  const bool apart = whole && backLinks && !backLinks->treesTouch();
  // The records of the files written so far, each with the number of its tree in the list.
  TreeVisitedSet claimed(&gedFile.index());
  if (!apart) claimed.denseFromStart();  // every tree's records come into it
  SplitAllLeftOut left;
  int32_t number = 0;
  while (splitallReadEntry(treeList, &numberLine, &startLine)) {
    ++number;
    TreeOutput tree;
    long taken = 0;  // individuals, counted where the walk is narrowed
    SplitPeople people{apart ? nullptr : &claimed, number, whole ? nullptr : countInto(&taken), backLinks};
    bool written = splitTreeTo(gedFile, startLine, request.walk, [&]() -> TreeOutput* {
      std::string name = firstFreeName(stem, &next);
      if (name.empty()) throw stirpex::core::Error("Error unique gedcom file");
      return tree.open(name) ? &tree : nullptr;
    }, reporter, counts, shared, &people);
    if (!written) continue;
    if (!whole && shared) {
      long n = countWholeTree(gedFile, *shared, startLine, claimed, number, backLinks, reporter) - taken;
      if (n > 0) {
        left.people += n;
        left.trees.emplace_back(numberText(numberLine), n);
      }
    }
    gedFile.source().checkUnchanged();  // each file holds records of the file as it was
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
  if (left.people > 0) writeLeftOut(out.stream(), left);
  if (leftOut) *leftOut = left;
  gedFile.source().checkUnchanged();
  out.commit();
}

}  // namespace stirpex::trees
