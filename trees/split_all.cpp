#include "trees/split_all.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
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

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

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
                    int32_t tree, const TreeBackLinks* backLinks, core::Reporter& reporter) {
  char key[TREE_LINE_SIZE];
  stripXref(key, startLine.c_str());
  const index::XrefIndex* index = &gedFile.index();
  uint64_t offset = indexOffset(index, key);
  if (offset == TREE_NO_PLACE) return 0;
  // Its records were counted as its split wrote them.
  core::Reporter::Status status(reporter, SPLIT_STATUS_TEXT, SPLIT_STATUS_TITLE,
                                         core::Reporter::Status::Count::None);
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

// The part of "splitall.out" that lists the people left out, per tree.
std::string leftOutText(const SplitAllLeftOut& leftOut) {
  std::string text = "\r\n";
  text += SPLITALL_LEFT_OUT_TITLE;
  text += splitallOutLine(SPLITALL_HEAD_TREE, SPLITALL_HEAD_PEOPLE);
  for (const auto& [tree, people] : leftOut.trees) text += splitallOutLine(tree.c_str(), std::to_string(people).c_str());
  return text;
}

// Times the names are chosen again when another run takes one before this run places its files.
constexpr int kPlaceAttempts = 100;

// The new files of one split of all trees until every one is written: in a folder of their
// own beside where they are to stand, numbered 0, 1, ... in the order of their trees. They
// are given their names all at once, or all go with the folder (a stop, a failure, an ending
// signal), so that no run leaves a part of its files.
class PendingTrees {
 public:
  // The files are named stem and a number: digits, never letters as the names of the template.
  explicit PendingTrees(const std::string& stem) {
    std::string here = absolutePath(".");
    if (here.size() > 2 && here.compare(here.size() - 2, 2, "/.") == 0) here.resize(here.size() - 2);
    std::string pattern = here + "/.splitall.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
      int err = errno;
      treeFail("Could not create a folder for the new files", "creating", pattern, err);
    }
    folder_ = name.data();
    prefix_ = folder_ + "/" + stem;
    if (!trackTempFolder(prefix_)) {
      ::rmdir(folder_.c_str());
      treeFail("Could not create a folder for the new files", "creating", folder_, ENAMETOOLONG);
    }
  }
  ~PendingTrees() {
    GedSignalsBlocked blocked;
    for (long number = 0; number < count_; ++number) ::unlink(pathOf(number).c_str());
    ::rmdir(folder_.c_str());
    untrackTempFolder();
  }
  PendingTrees(const PendingTrees&) = delete;
  PendingTrees& operator=(const PendingTrees&) = delete;

  // Where the next file is written (its number taken by add, once it is there).
  std::string nextPath() {
    setTempFolderFiles(count_ + 1);
    return pathOf(count_);
  }
  // The file of nextPath is written whole.
  void add() { ++count_; }
  long count() const { return count_; }

  // Chooses the names: for each file the first free one of nameOf(*next), ... below limit.
  std::vector<std::string> chooseNames(const std::function<std::string(long)>& nameOf, long next, long limit) const {
    std::vector<std::string> names;
    for (long number = 0; number < count_; ++number) {
      std::string name = firstFree(nameOf, &next, limit);
      if (name.empty()) throw core::Error("Error unique gedcom file");
      names.push_back(name);
      ++next;
    }
    return names;
  }
  // Gives every file its name of names, never replacing anything; false, every file back in
  // the folder, when another file took one of them meanwhile. Throws when a rename fails.
  bool place(const std::vector<std::string>& names) {
    for (long number = 0; number < count_; ++number) {
      if (treePlaceExclusive(pathOf(number), names[number])) continue;
      int err = errno;
      takeBack(names, number);
      if (err == EEXIST) return false;
      treeFail(TREE_MSG_RENAME, "renaming", pathOf(number) + " to " + names[number], err);
    }
    return true;
  }
  // Puts the first count files placed under names back into the folder.
  void takeBack(const std::vector<std::string>& names, long count) {
    for (long number = 0; number < count; ++number)
      if (::rename(names[number].c_str(), pathOf(number).c_str()) != 0) ::unlink(names[number].c_str());
  }
  // The files all have their names: nothing of the folder is removed any more.
  void release() { count_ = 0; }

 private:
  std::string pathOf(long number) const { return prefix_ + std::to_string(number); }
  static std::string firstFree(const std::function<std::string(long)>& nameOf, long* next, long limit) {
    for (; *next < limit; ++*next) {
      std::string name = nameOf(*next);
      struct stat info;
      if (lstat(name.c_str(), &info) != 0) return name;
    }
    return "";
  }

  std::string folder_;
  std::string prefix_;  // of each file's path, before its number
  long count_ = 0;
};

// The list of new files: a line per tree, its number text and its file's name.
std::string listText(const std::vector<std::string>& trees, const std::vector<std::string>& names) {
  if (trees.empty()) return "";
  std::string text = SPLITALL_OUT_TITLE;
  text += splitallOutLine(SPLITALL_HEAD_TREE, SPLITALL_HEAD_FILE);
  for (size_t i = 0; i < trees.size(); ++i) text += splitallOutLine(trees[i].c_str(), names[i].c_str());
  return text;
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

void checkSplitAllSource(const char* gedFileName) {
  if (!treeSamePath(gedFileName, SPLITALL_OUT_NAME) && !treeSameFile(gedFileName, SPLITALL_OUT_NAME)) return;
  throw core::Error("The list of new files splitall.out must not be the open GEDCOM file\n",
                             core::Error::Kind::Refusal);
}

void splitAllTrees(const GedFile& gedFile, const SplitAllRequest& request, core::Reporter& reporter, FILE* treeList,
                   TreeLivingCounts* counts, SplitAllLeftOut* leftOut, const TreeBackLinks* backLinks,
                   HeldOutputs* held) {
  core::Reporter::Operation operation(reporter);  // each warning once for all the trees
  checkSplitAllSource(gedFile.source().path().c_str());
  gedFile.source().checkUnchanged();
  GedFileHandle opened;
  if (!treeList) {
    opened.reset(openIndexFile(SPLITALL_IN_NAME, "rb"));
    if (!opened) return;
    treeList = opened.get();
  }
  core::Reporter::Run run(reporter, SPLIT_STATUS_TEXT, SPLIT_STATUS_TITLE);  // one box and count for all the trees
  std::string stem = splitAllStem(request.nameTemplate.c_str());
  auto nameOf = [&stem](long number) { return splitAllName(stem, number); };
  // One input for every tree: what one split read stays in its cache for the next.
  TreeInput input(gedFile.source().readPath().c_str());
  TreeInput* shared = input.ok() ? &input : nullptr;
  std::string numberLine, startLine;
  long shownNext = 0;  // the names the messages give the files: those they will likely have
  const bool whole = takesWholeTrees(request.walk);
  // Whole trees that touch nowhere cannot reach each other's people: no walk is kept apart.
  const bool apart = whole && backLinks && !backLinks->treesTouch();
  // The records of the files written so far, each with the number of its tree in the list.
  TreeVisitedSet claimed(&gedFile.index());
  if (!apart) claimed.denseFromStart();  // every tree's records come into it
  SplitAllLeftOut left;
  PendingTrees pending(stem);
  std::vector<std::string> written;  // the number text of each pending file's tree
  int32_t number = 0;
  while (splitallReadEntry(treeList, &numberLine, &startLine)) {
    ++number;
    TreeOutput tree;
    long taken = 0;  // individuals, counted where the walk is narrowed
    SplitPeople people{apart ? nullptr : &claimed, number, whole ? nullptr : countInto(&taken), backLinks};
    bool done = splitTreeTo(gedFile, startLine, request.walk, [&]() -> TreeOutput* {
      std::string name = firstFreeName(stem, &shownNext);
      if (name.empty()) throw core::Error("Error unique gedcom file");
      if (!tree.open(pending.nextPath())) return nullptr;
      tree.showAs(name);
      return &tree;
    }, reporter, counts, shared, &people);
    if (!done) continue;
    if (!whole && shared) {
      long n = countWholeTree(gedFile, *shared, startLine, claimed, number, backLinks, reporter) - taken;
      if (n > 0) {
        left.people += n;
        left.trees.emplace_back(numberText(numberLine), n);
      }
    }
    gedFile.source().checkUnchanged();  // each file holds records of the file as it was
    tree.commit();
    pending.add();
    written.push_back(numberText(numberLine));
    ++shownNext;
  }
  gedFile.source().checkUnchanged();
  // The names are taken only now, never over a file that came meanwhile (another run's), and
  // all with the list that names them.
  for (int attempt = 0;; ++attempt) {
    std::vector<std::string> names = pending.chooseNames(nameOf, 0, kNameCount);
    TreeOutput out;
    if (!out.open(SPLITALL_OUT_NAME)) return;
    treeWrite(out.stream(), listText(written, names));
    if (left.people > 0) treeWrite(out.stream(), leftOutText(left));
    out.finish();
    GedSignalsBlocked blocked;  // an ending signal comes once every file has its name
    // The files, the list and the outputs held (the tree list and its report) as one run's.
    TreeFolderLock together(".");
    if (!pending.place(names)) {
      if (attempt + 1 < kPlaceAttempts) continue;
      throw core::Error("Error unique gedcom file");
    }
    try {
      if (held)
        for (auto& output : *held) output->commit();
      out.commit();
    } catch (...) {
      pending.takeBack(names, pending.count());
      throw;
    }
    pending.release();
    break;
  }
  if (leftOut) *leftOut = left;
}

}  // namespace stirpex::trees
