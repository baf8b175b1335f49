#include "trees/split_all.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/file_handle.h"
#include "core/helper_thread.h"
#include "core/low_memory.h"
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
#include "trees/living_filter.h"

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
// own beside where they are to stand, numbered 0, 1, ... as they are begun, kept in the order
// of their trees. They are given their names all at once, or all go with the folder (a stop, a
// failure, an ending signal), so that no run leaves a part of its files.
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
    for (long number = 0; number < begun_; ++number) ::unlink(pathOf(number).c_str());
    ::rmdir(folder_.c_str());
    untrackTempFolder();
  }
  PendingTrees(const PendingTrees&) = delete;
  PendingTrees& operator=(const PendingTrees&) = delete;

  // Where a new file is written; once it is there, add takes it as the next tree's.
  std::string nextPath() {
    setTempFolderFiles(begun_ + 1);
    return pathOf(begun_++);
  }
  // The file at path (of nextPath) is written whole: the next tree's.
  void add(const std::string& path) { files_.push_back(path); }
  long count() const { return static_cast<long>(files_.size()); }

  // Chooses the names: for each file the first free one of nameOf(*next), ... below limit.
  std::vector<std::string> chooseNames(const std::function<std::string(long)>& nameOf, long next, long limit) const {
    std::vector<std::string> names;
    for (long number = 0; number < count(); ++number) {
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
    for (long number = 0; number < count(); ++number) {
      if (treePlaceExclusive(files_[number], names[number])) continue;
      int err = errno;
      takeBack(names, number);
      if (err == EEXIST) return false;
      treeFail(TREE_MSG_RENAME, "renaming", files_[number] + " to " + names[number], err);
    }
    return true;
  }
  // Puts the first count files placed under names back into the folder.
  void takeBack(const std::vector<std::string>& names, long count) {
    for (long number = 0; number < count; ++number)
      if (::rename(names[number].c_str(), files_[number].c_str()) != 0) ::unlink(names[number].c_str());
  }
  // The files all have their names: nothing of the folder is removed any more.
  void release() {
    begun_ = 0;
    files_.clear();
  }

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
  long begun_ = 0;      // numbers given out by nextPath
  std::vector<std::string> files_;  // the paths of the files written whole, in tree order
};

// Trees a thread may be given ahead of the tree whose file is put into the folder next.
constexpr size_t kTreesAheadPerThread = 2;
// Threads the trees are split on when the request leaves it open, at most.
constexpr size_t kSplitThreadsAtMost = 4;
// Memory the trees split at once may take together beside the list of trees, and what a
// tree's split takes for each of its records (its visited set and their order), as measured.
constexpr uint64_t kSplitThreadsMemory = uint64_t(16) << 20;
constexpr uint64_t kSplitBytesPerRecord = 64;
// Pages of each thread's cache of the file (see TreeInput): a tree's records lie near each
// other, and the threads share the memory the list of trees had.
constexpr size_t kThreadInputPages = 128;
// How often the waiting thread turns the spinner, where the user may stop the job.
constexpr auto kTickInterval = std::chrono::milliseconds(100);

// The threads a split of all trees runs on: asked, or the processors it may use, at most
// kSplitThreadsAtMost, and no more than trees of the average size of records / trees take
// kSplitThreadsMemory (trees < 0: unknown, one thread).
size_t splitThreadCount(size_t asked, uint64_t records, long trees) {
  if (asked > 0) return asked;
  if (trees <= 1) return 1;
  size_t processors = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0) processors = std::max(1, CPU_COUNT(&usable));
  uint64_t perTree = records / uint64_t(trees) * kSplitBytesPerRecord + kThreadInputPages * TREE_INPUT_PAGE_SIZE;
  uint64_t fit = std::max<uint64_t>(1, kSplitThreadsMemory / perTree);
  return static_cast<size_t>(std::min<uint64_t>({processors, kSplitThreadsAtMost, fit, uint64_t(trees)}));
}

// The entries of the list of trees from its position on, where it is left; -1 when it cannot
// be read again from there.
long countEntries(FILE* list) {
  long at = std::ftell(list);
  if (at < 0) return -1;
  std::string numberLine, startLine;
  long count = 0;
  while (splitallReadEntry(list, &numberLine, &startLine)) ++count;
  std::clearerr(list);
  if (std::fseek(list, at, SEEK_SET) != 0) treeFail("Error reading file\n", "reading", SPLITALL_IN_NAME, errno);
  return count;
}

// One tree of a split of all on threads: set up by the thread that reports, written on another.
struct TreeJob {
  std::string start;    // the key of its start record; "" for a tree not split
  std::string problem;  // the notice of a start that is not split, or ""
  std::string number;   // the tree's number text
  std::string path;     // of its file in the folder of new files
  std::unique_ptr<TreeOutput> output;  // opened, its encoding in front; null for a tree not split
  TreeLivingCounts counts;
  QuietSplit quiet;
  std::exception_ptr error;  // what ended its split, or null
  bool done = false;         // its split ended (under the splitters' mutex)
};

// Helper threads that split trees in the order they are given and write each whole, while
// the thread that gave them reports and puts the files in place in that order.
class TreeSplitters {
 public:
  TreeSplitters(const GedFile& gedFile, const WalkChoice& walk, const TreeBackLinks* backLinks, size_t threads)
      : gedFile_(gedFile), walk_(walk), backLinks_(backLinks), threads_(threads) {
    for (GedHelperThread& thread : threads_) {
      if (!thread.start([this]() { return work(); })) break;
      ++started_;
    }
  }
  // Stops the trees not yet written and waits for the threads.
  ~TreeSplitters() {
    stop_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    more_.notify_all();
    for (GedHelperThread& thread : threads_) thread.join();
  }
  TreeSplitters(const TreeSplitters&) = delete;
  TreeSplitters& operator=(const TreeSplitters&) = delete;

  // Trees given and not yet taken back by takeFront.
  size_t queued() const { return jobs_.size(); }
  // Gives a tree to the threads; each is done once a thread took it (one that is not split too,
  // so that every tree handed back was taken).
  void add(std::unique_ptr<TreeJob> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    more_.notify_one();
  }
  // Waits for the first tree given, showing on reporter the records collected so far (where a
  // stop ends the job), and hands it back; input splits it here when no thread is there to.
  std::unique_ptr<TreeJob> takeFront(core::Reporter& reporter, TreeInput& input) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.front()->done) {
      if (started_ == 0 && next_ < jobs_.size()) {  // no thread started: this one splits
        TreeJob* job = jobs_[next_++].get();
        lock.unlock();
        split(*job, input);
        lock.lock();
        job->done = true;
        continue;
      }
      if (ended_.wait_for(lock, kTickInterval, [&] { return jobs_.front()->done; })) break;
      lock.unlock();
      reporter.progress(records_, 0);
      lock.lock();
    }
    std::unique_ptr<TreeJob> job = std::move(jobs_.front());
    jobs_.pop_front();
    --next_;
    lock.unlock();
    reporter.progress(records_, 0);
    return job;
  }

 private:
  // A thread's work: the next tree given, until the splitters close.
  bool work() {
    std::unique_ptr<TreeInput> input;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      more_.wait(lock, [&] { return closing_ || next_ < jobs_.size(); });
      if (closing_) break;  // the trees not taken are not wanted any more
      TreeJob* job = jobs_[next_++].get();
      lock.unlock();
      try {
        if (!input) input = std::make_unique<TreeInput>(gedFile_.source().readPath().c_str(), kThreadInputPages);
      } catch (...) {
        job->error = std::current_exception();
      }
      if (!job->error) split(*job, *input);
      lock.lock();
      job->done = true;
      ended_.notify_all();
    }
    return true;
  }
  // Writes job's tree whole into its file, or keeps what ended it.
  void split(TreeJob& job, TreeInput& input) {
    if (!job.output || job.error) return;
    try {
      SplitPeople people{nullptr, 0, nullptr, backLinks_};
      job.quiet.stop = &stop_;
      job.quiet.records = &records_;
      writeSplit(gedFile_, job.start, walk_, job.output->stream(), nullptr, input, &job.counts, &people, &job.quiet);
      job.output->finish();
    } catch (const std::bad_alloc&) {
      job.error = std::make_exception_ptr(std::bad_alloc());
    } catch (...) {
      job.error = std::current_exception();
    }
  }

  const GedFile& gedFile_;
  const WalkChoice& walk_;
  const TreeBackLinks* backLinks_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> records_{0};  // collected by the trees' walks so far
  std::mutex mutex_;
  std::condition_variable more_, ended_;
  std::deque<std::unique_ptr<TreeJob>> jobs_;  // given, in tree order; under mutex_
  size_t next_ = 0;                            // the first of jobs_ no thread took
  size_t started_ = 0;                         // threads that run
  bool closing_ = false;
  std::vector<GedHelperThread> threads_;  // last: they go first, before what they use
};

// Splits the trees of treeList on threads, none of whose walks can reach another's people,
// into files of pending (their trees' number texts into *written), as the walk of one thread
// would: the same files, the same notices in the same order. nameFor gives the name the
// messages give the files: the first free from *shownNext on. input reads the start records here.
void splitApartTrees(const GedFile& gedFile, const WalkChoice& walk, core::Reporter& reporter, FILE* treeList,
                     TreeLivingCounts* counts, const TreeBackLinks* backLinks, size_t threads, TreeInput& input,
                     PendingTrees& pending, std::vector<std::string>* written, const std::string& stem,
                     long* shownNext) {
  TreeSplitters splitters(gedFile, walk, backLinks, threads);
  const size_t ahead = threads * kTreesAheadPerThread;
  std::string numberLine, startLine;
  bool more = true;
  for (;;) {
    while (more && splitters.queued() < ahead && (more = splitallReadEntry(treeList, &numberLine, &startLine))) {
      auto job = std::make_unique<TreeJob>();
      job->number = numberText(numberLine);
      job->start = splitStartKey(gedFile, startLine, input, &job->problem);
      if (!job->start.empty()) {
        std::string name = firstFreeName(stem, shownNext);
        if (name.empty()) throw core::Error("Error unique gedcom file");
        auto output = std::make_unique<TreeOutput>();
        job->path = pending.nextPath();
        // A UTF-16 source gets its split back in UTF-16.
        if (output->open(job->path) &&
            output->encodeWith([&](FILE* out) { return gedFile.source().encodeOutput(out); })) {
          output->showAs(name);
          job->output = std::move(output);
          ++*shownNext;
        }
      }
      splitters.add(std::move(job));
    }
    if (splitters.queued() == 0) break;
    std::unique_ptr<TreeJob> job = splitters.takeFront(reporter, input);
    if (job->error) {
      try {
        std::rethrow_exception(job->error);
      } catch (const std::bad_alloc&) {
        raiseError(GED_ERR_NO_MEMORY);  // as where memory runs out on this thread
      }
    }
    if (!job->problem.empty()) reporter.notice(job->problem);  // one tree of many: the others go on
    if (!job->output) continue;
    if (!job->quiet.firstMissing.empty() && reporter.firstTime(TREE_MSG_SEEK_JUMP))
      reporter.notice(missingRecordText(job->quiet.firstMissing.c_str(), gedFile.source().path()));
    if (counts) {
      counts->privatized += job->counts.privatized;
      counts->omitted += job->counts.omitted;
      counts->droppedPointers += job->counts.droppedPointers;
    }
    gedFile.source().checkUnchanged();  // each file holds records of the file as it was
    job->output->commit();
    pending.add(job->path);
    written->push_back(job->number);
  }
}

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

size_t splitThreadsFromEnvironment() {
  const char* text = std::getenv("STIRPEX_SPLIT_THREADS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  unsigned long threads = std::strtoul(text, &end, 10);
  return *end == '\0' && threads > 0 && threads <= 64 ? threads : 0;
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
  std::string numberLine, startLine;
  long shownNext = 0;  // the names the messages give the files: those they will likely have
  const bool whole = takesWholeTrees(request.walk);
  // Whole trees that touch nowhere cannot reach each other's people: no walk is kept apart.
  const bool apart = whole && backLinks && !backLinks->treesTouch();
  const size_t threads = apart ? splitThreadCount(request.threads, gedFile.index().size(), countEntries(treeList)) : 1;
  // One input for every tree: what one split read stays in its cache for the next. On threads
  // each has its own, and this one reads the start records alone; trees apart share nothing
  // but the header, and one by one each needs no more cache than on a thread.
  const size_t pages = threads > 1 ? TREE_INPUT_READ_PAGES : apart ? kThreadInputPages : TREE_INPUT_PAGES;
  TreeInput input(gedFile.source().readPath().c_str(), pages);
  TreeInput* shared = input.ok() ? &input : nullptr;
  SplitAllLeftOut left;
  TreeLivingCounts ownCounts;  // splitall.out tells the pointers dropped, counts asked for or not
  TreeLivingCounts& tally = counts ? *counts : ownCounts;
  const uint32_t droppedBefore = tally.droppedPointers;
  PendingTrees pending(stem);
  std::vector<std::string> written;  // the number text of each pending file's tree
  if (threads > 1 && shared) {
    splitApartTrees(gedFile, request.walk, reporter, treeList, &tally, backLinks, threads, *shared, pending,
                    &written, stem, &shownNext);
  } else {
    // The records of the files written so far, each with the number of its tree in the list.
    TreeVisitedSet claimed(&gedFile.index());
    if (!apart) claimed.denseFromStart();  // every tree's records come into it
    int32_t number = 0;
    while (splitallReadEntry(treeList, &numberLine, &startLine)) {
      ++number;
      TreeOutput tree;
      long taken = 0;  // individuals, counted where the walk is narrowed
      SplitPeople people{apart ? nullptr : &claimed, number, whole ? nullptr : countInto(&taken), backLinks};
      std::string path;
      bool done = splitTreeTo(gedFile, startLine, request.walk, [&]() -> TreeOutput* {
        std::string name = firstFreeName(stem, &shownNext);
        if (name.empty()) throw core::Error("Error unique gedcom file");
        path = pending.nextPath();
        if (!tree.open(path)) return nullptr;
        tree.showAs(name);
        return &tree;
      }, reporter, &tally, shared, &people);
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
      pending.add(path);
      written.push_back(numberText(numberLine));
      ++shownNext;
    }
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
    TreeLivingCounts dropped;
    dropped.droppedPointers = tally.droppedPointers - droppedBefore;
    if (std::string summary = droppedPointersSummary(dropped, true); !summary.empty())
      treeWrite(out.stream(), "\r\n" + summary + "\r\n");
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
