// Outputs written whole or not at all: under a temporary name beside the output until they
// are complete, then renamed into place; a name that is a link is replaced, never followed;
// a job stopped at any step leaves no temporary file and every earlier output as it was.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <set>

#include "index/ged_file.h"
#include "trees/person_index.h"
#include "trees/split_all.h"
#include "trees/split_tree.h"
#include "trees/tree_output.h"
#include "trees/tree_report.h"
#include "core/errors.h"
#include "trees_test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::trees;

namespace fs = std::filesystem;

namespace {

using namespace trees_test;

class Output : public TreesTest {
 protected:
  // Writes text through a TreeOutput named name; committed unless told otherwise.
  void write(const std::string& name, const std::string& text, bool commit = true) {
    TreeOutput out;
    ASSERT_TRUE(out.open(name));
    treeWrite(out.stream(), text);
    if (commit) out.commit();
  }
  bool isLink(const std::string& name) const { return fs::is_symlink(fs::symlink_status(name)); }
};

TEST_F(Output, EarlierFileStaysUntilTheNewOneIsCompleteAndWhenItIsAbandoned) {
  writeFile("tree.out", "the earlier report\n");
  {
    TreeOutput out;
    ASSERT_TRUE(out.open("tree.out"));
    treeWrite(out.stream(), std::string(200000, 'x'));
    EXPECT_EQ(readFile("tree.out"), "the earlier report\n");
    ASSERT_EQ(files().size(), 2u);  // the earlier file and tree.out.XXXXXX beside it
    EXPECT_EQ(files()[1].substr(0, 9), "tree.out.");
    EXPECT_EQ(files()[1].size(), 15u);
  }  // a run that fails or is stopped
  EXPECT_EQ(files(), std::vector<std::string>{"tree.out"});
  EXPECT_EQ(readFile("tree.out"), "the earlier report\n");
  write("tree.out", "the new report\n");
  EXPECT_EQ(files(), std::vector<std::string>{"tree.out"});
  EXPECT_EQ(readFile("tree.out"), "the new report\n");
}

// A new file gets the usual permissions (not a temporary file's), a replaced one keeps its own.
TEST_F(Output, PermissionsAreTheUsualOnesOrTheReplacedFilesOwn) {
  mode_t old = umask(022);
  write("new.ged", "0 TRLR\r\n");
  writeFile("kept.ged", "an earlier one\n");
  ASSERT_EQ(chmod("kept.ged", 0640), 0);
  write("kept.ged", "0 TRLR\r\n");
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat("new.ged", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat("kept.ged", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Output, NameThatIsALinkIsReplacedNeverFollowed) {
  fs::create_directory("elsewhere");
  writeFile("elsewhere/victim.txt", "the user's own\n");
  struct Case {
    const char* name;
    const char* target;
  };
  for (Case c : {Case{"to-file.out", "elsewhere/victim.txt"}, Case{"dangling.out", "elsewhere/ghost.txt"},
                 Case{"to-folder.out", "elsewhere"}}) {
    fs::create_symlink(c.target, c.name);
    write(c.name, "the output\n");
    EXPECT_FALSE(isLink(c.name)) << c.name;
    EXPECT_EQ(readFile(c.name), "the output\n") << c.name;
  }
  EXPECT_EQ(readFile("elsewhere/victim.txt"), "the user's own\n");
  EXPECT_FALSE(fs::exists("elsewhere/ghost.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator("elsewhere"), fs::directory_iterator{}), 1);
}

TEST_F(Output, FolderOfTheNameIsRefusedWithWhy) {
  fs::create_directory("tree.out");
  TreeOutput out;
  EXPECT_EQ(thrownText([&] { out.open("tree.out"); }), "Could Not Open A File.\ncreating tree.out: Is a directory");
  EXPECT_EQ(files(), std::vector<std::string>{"tree.out"});
}

// A failed write or close names the output as its messages show it, also when it was shown
// under another name after its stream was taken.
TEST_F(Output, FailureNamesTheOutputAsShown) {
  struct Case {
    const char* shownAs;  // null: by its path
    size_t bytes;         // past the stream's buffer the write fails, else the close
    const char* says;
  };
  for (Case c : {Case{nullptr, 200000, "fwrite error in efwrite\nwriting /dev/full: No space left on device\n"},
                 Case{"CompAA.AAA", 200000, "fwrite error in efwrite\nwriting CompAA.AAA: No space left on device\n"},
                 Case{"CompAA.AAA", 10, "Fatal error closing a file\nwriting CompAA.AAA: No space left on device"}}) {
    TreeOutput out;
    ASSERT_TRUE(out.open("/dev/full"));
    TreeStream stream = out.stream();
    if (c.shownAs) out.showAs(c.shownAs);
    EXPECT_EQ(thrownText([&] {
                treeWrite(stream, std::string(c.bytes, 'x'));
                out.finish();
              }),
              c.says)
        << (c.shownAs ? c.shownAs : "its path") << " " << c.bytes;
  }
}

TEST_F(Output, DeviceIsWrittenInPlace) {
  write("/dev/null", "gone\n");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A split-all file takes the first name nothing has, a link included, and replaces nothing;
// two runs that race for a name are the concurrent fault case's.
TEST_F(Output, FreeNameIsTakenWithoutReplacingAnything) {
  writeFile("n0", "an earlier file\n");
  fs::create_symlink("elsewhere/ghost", "n1");
  auto nameOf = [](long k) { return "n" + std::to_string(k); };
  TreeOutput out;
  ASSERT_TRUE(out.open("n0"));
  treeWrite(out.stream(), std::string("tree\n"));
  long next = 0;
  EXPECT_EQ(out.commitFree(nameOf, &next, 10), "n2");
  EXPECT_EQ(next, 3);
  EXPECT_EQ(readFile("n0"), "an earlier file\n");
  EXPECT_TRUE(isLink("n1"));
  EXPECT_EQ(readFile("n2"), "tree\n");
  {
    TreeOutput none;
    ASSERT_TRUE(none.open("n3"));
    long last = 2;
    EXPECT_EQ(none.commitFree(nameOf, &last, 3), "");
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"n0", "n1", "n2"}));
}

TEST_F(Output, ReaderReadsThisRunsFileWhateverBecomesOfTheName) {
  TreeOutput out;
  ASSERT_TRUE(out.open("splitall.in"));
  treeWrite(out.stream(), std::string("1\r\n@I1@ INDI\r\n"));
  GedFileHandle mine{out.reader()};
  ASSERT_TRUE(mine);
  out.commit();
  write("splitall.in", "another run's list\r\n");
  char line[64] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, mine.get()));
  EXPECT_STREQ(line, "1\r\n");
}

// A reporter whose status boxes stop the job at the stopAt-th tick from the start.
class StoppingReporter : public RecordingReporter {
 public:
  long stopAt = 0;
  long ticked = 0;

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override {
    struct Box : stirpex::core::StatusBox {
      StoppingReporter* screen;
      explicit Box(StoppingReporter* s) : screen(s) {}
      void tick() override {
        if (++screen->ticked == screen->stopAt) throw GedJobStopped{};
      }
    };
    return std::make_unique<Box>(this);
  }
};

class StoppedJob : public TreesTest {
 protected:
  void SetUp() override {
    TreesTest::SetUp();
    ASSERT_TRUE(generateGedcom("--individuals 3000 --trees 5", dir_ + "/big.ged"));
    for (const char* name : {"tree.out", "splitall.in", "splitall.out", "new.ged"})
      writeFile(name, std::string("an earlier ") + name + "\n");
    before = snapshot();
  }
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& name : files()) out[name] = readFile(name);
    return out;
  }
  // Runs job with a stop at every step in turn (sampled), until it completes unstopped;
  // after each stop every file is as it was, but whole split-all files and the outputs
  // named in finished, which an earlier job of the command completed: those hold what a run
  // without a stop writes. (The index of the open file is its own, removed when it closes.)
  void sweep(const std::function<void(GedFile&)>& job, const std::set<std::string>& finished = {}) {
    {
      GedFile file("big.ged");
      stopping.stopAt = 0;
      job(file);
      complete = snapshot();
      // The open file stays itself: a file put in its place would be another source.
      for (const auto& name : files())
        if (name != "big.ged") fs::remove(name);
      for (const auto& [name, bytes] : before)
        if (name != "big.ged") writeFile(name, bytes);
      sweepOn(file, job, finished);
    }
    for (const auto& name : files()) EXPECT_NE(name.rfind("GDH", 0), 0u) << "left " << name;
  }
  void sweepOn(GedFile& file, const std::function<void(GedFile&)>& job, const std::set<std::string>& finished) {
    long total = 0;
    for (long at = 1;; at = at < 8 ? at + 1 : at * 3 / 2) {
      stopping.stopAt = at;
      stopping.ticked = 0;
      bool stopped = false;
      try {
        job(file);
      } catch (const GedJobStopped&) {
        stopped = true;
      }
      if (!stopped) break;
      total = stopping.ticked;
      auto now = snapshot();
      for (const auto& [name, bytes] : now) {
        if (name.rfind("GDH", 0) == 0) continue;  // the open file's own index
        if (name.rfind("Comp", 0) == 0) {
          EXPECT_TRUE(bytes.size() >= 8 && bytes.substr(bytes.size() - 8) == "0 TRLR\r\n")
              << "stop at " << at << ": " << name << " is not whole";
          continue;
        }
        EXPECT_EQ(before.count(name), 1u) << "stop at " << at << ": left " << name;
        if (!before.count(name)) continue;
        if (finished.count(name) && bytes == complete[name]) continue;
        EXPECT_EQ(bytes, before.at(name)) << "stop at " << at << ": " << name;
      }
      for (const auto& [name, bytes] : before) EXPECT_EQ(now.count(name), 1u) << name;
      for (const auto& name : files())
        if (name.rfind("Comp", 0) == 0) fs::remove(name);
    }
    EXPECT_GT(total, 10) << "the job was stopped in too few places to prove anything";
  }
  StoppingReporter stopping;
  std::map<std::string, std::string> before, complete;
};

TEST_F(StoppedJob, ListOfTrees) {
  sweep([this](GedFile& file) { stirpex::trees::createTreeReport(file, {}, stopping); });
}

TEST_F(StoppedJob, OneTree) {
  sweep([this](GedFile& file) {
    stirpex::trees::splitTree(file, {"I1", "new.ged", {}}, stopping);
  });
}

TEST_F(StoppedJob, EveryTree) {
  sweep([this](GedFile& file) {
    GedFileHandle list;
    stirpex::trees::createTreeReport(file, {}, stopping, &list);
    stirpex::trees::splitAllTrees(file, {}, stopping, list.get());
  }, {"tree.out", "splitall.in"});
}

size_t openDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(StoppedJob, ListOfNamesClosesItsWorkFiles) {
  // Small runs, so that a stop also comes while the runs are merged into the list's file.
  const size_t before_fds = openDescriptors();
  auto list = [this] {
    stirpex::core::Reporter::Status box(stopping, "names", "Status");
    PersonIndex people("big.ged", 4096, &stopping);
    EXPECT_TRUE(people.ok());
    EXPECT_GT(people.runs(), 1u);
  };
  stopping.stopAt = 0;
  list();
  const long total = stopping.ticked;
  ASSERT_GE(total, 4);  // the scan and the merge look at the box
  for (long at : {1L, total / 3, 2 * total / 3, total}) {
    stopping.stopAt = at;
    stopping.ticked = 0;
    EXPECT_THROW(list(), GedJobStopped) << "stop at " << at;
    EXPECT_EQ(openDescriptors(), before_fds) << "stop at " << at;
    EXPECT_EQ(snapshot(), before) << "stop at " << at;
  }
}

// A file large enough that its graph is read in parts on threads for a while: a stop then
// comes while they read; they are stopped and waited for, and nothing is left behind.
TEST_F(StoppedJob, ListOfTreesStoppedWhileItsPartsAreRead) {
  ASSERT_TRUE(generateGedcom("--individuals 200000 --trees 5", dir_ + "/large.ged"));
  before = snapshot();
  stirpex::trees::ReportRequest inParts;
  inParts.graphParts = 3;
  const size_t before_fds = openDescriptors();
  {
    GedFile file("large.ged");
    for (long at : {1L, 2L, 3L}) {
      stopping.stopAt = at;
      stopping.ticked = 0;
      EXPECT_THROW(stirpex::trees::createTreeReport(file, inParts, stopping), GedJobStopped) << "stop at " << at;
      auto now = snapshot();
      for (const auto& [name, bytes] : before) EXPECT_EQ(now[name], bytes) << name << ", stop at " << at;
      for (const auto& [name, bytes] : now)
        EXPECT_TRUE(before.count(name) || name.rfind("GDH", 0) == 0) << "left " << name << ", stop at " << at;
    }
  }
  EXPECT_EQ(openDescriptors(), before_fds);
}

TEST_F(StoppedJob, IndexBuildLeavesNoIndexFile) {
  for (long at = 1; at <= 3; ++at) {
    stopping.stopAt = at;
    stopping.ticked = 0;
    EXPECT_THROW(GedFile("big.ged", GED_XREF_MEMORY_BUDGET, &stopping), GedJobStopped);
    EXPECT_EQ(snapshot(), before) << "stop at " << at;
  }
}

}  // namespace
