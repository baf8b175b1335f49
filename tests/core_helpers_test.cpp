// The small shared helpers of core: byte order, FNV-1a, fixed text fields and
// file names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/file_names.h"
#include "core/fnv_hash.h"
#include "core/text.h"
#include "support/test_support.h"

using namespace stirpex::core;

namespace fs = std::filesystem;

namespace {

// The same buffer is refilled by each wider write, so the checks depend on their order: the getLe
// calls at the end read the eight bytes that putLe64 left.
TEST(ByteOrder, LittleEndianBytes) {
  uint8_t b[8] = {};
  putLe16(b, 0xBEEF);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 2), "\xEF\xBE");
  putLe32(b, 0x01020304);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string("\x04\x03\x02\x01"));
  putLe64(b, 0x8877665544332211ull);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), "\x11\x22\x33\x44\x55\x66\x77\x88");
  EXPECT_EQ(getLe64(b), 0x8877665544332211ull);
  // Bytes 4 to 7 hold 55 66 77 88, which read low byte first give 0x88776655. The last byte has
  // its top bit set, so widening it through a signed type would spoil the result.
  EXPECT_EQ(getLe32(b + 4), 0x88776655u) << "high bytes are not sign-extended";
  EXPECT_EQ(getLe16(b + 6), 0x8877u);
}

// Fixed values of the hash from its own offset basis (see fnv_hash.h).
TEST(FnvHash, KnownValues) {
  // A length of zero folds in no byte, so the result is the starting basis itself.
  EXPECT_EQ(fnv1a("", 0), 0x14650fb0739d0383ull);
  EXPECT_EQ(fnv1a("a", 1), 0x44bd8ad473cd9906ull);
  EXPECT_EQ(fnv1a("foobar", 6), 0x88fad7c0a8ff07f2ull);
  // Taken as a signed char, 0xFF would widen to all ones and flip the upper bits of the hash too,
  // not just the low eight.
  const unsigned char high[] = {0xFF};
  EXPECT_EQ(fnv1a(high, 1), 0x44bd24d473ccebb4ull) << "bytes above 127 are taken unsigned";
}

class FileNamesTest : public ::testing::Test {
 protected:
  // The tests use relative names and one of them lists ".", so each needs an empty current
  // directory of its own before it creates anything.
  void SetUp() override { scratch_.emplace("core_file_names_"); }
  // The temporary stream closes at the end of the statement, so the byte is written before the
  // next call looks at the file.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  std::optional<ScratchDir> scratch_;
};

TEST_F(FileNamesTest, FindInDirIsBlindToCaseButPrefersTheExactName) {
  fs::create_directory("data");
  touch("data/Record.Grm");
  EXPECT_EQ(findInDir("data", "RECORD.GRM"), "data/Record.Grm");
  EXPECT_EQ(findInDir("data/", "record.grm"), "data/Record.Grm") << "one slash between";
  // Both spellings now stand side by side, which needs a file system that tells case apart. Either
  // would match without regard to case; the exact one must win.
  touch("data/RECORD.GRM");
  EXPECT_EQ(findInDir("data", "RECORD.GRM"), "data/RECORD.GRM");
  fs::create_directory("data/help.hlp");
  EXPECT_EQ(findInDir("data", "HELP.HLP"), "") << "a directory is no data file";
  EXPECT_EQ(findInDir("missing", "RECORD.GRM"), "");
  touch("here.ged");
  EXPECT_EQ(findInDir("", "HERE.GED"), "here.ged") << "the current directory adds no prefix";
  EXPECT_EQ(dataPath("Here.Ged"), "here.ged");
}

TEST_F(FileNamesTest, AbsolutePathJoinsTheCurrentDirectory) {
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(absolutePath("a/b.ged"), cwd + "/a/b.ged");
  EXPECT_EQ(absolutePath("/x/y"), "/x/y");
  // The current directory belongs to the whole process, so it is put back below. A failed EXPECT
  // does not leave the function, so that step still runs.
  fs::current_path("/");
  EXPECT_EQ(absolutePath("tmp"), "/tmp") << "the root takes no second slash";
  fs::current_path(cwd);
}

// What the program checks before work that needs a file: the reason, or "" when it can go
// ahead; the check itself changes nothing on disk.
TEST_F(FileNamesTest, ReadAndWriteProblemsGiveTheSystemsReasonAndLeaveNothing) {
  touch("old.out");
  fs::create_directory("dir.out");
  fs::create_symlink("gone", "dangling.out");
  struct Case {
    const char* path;
    // An errno value for each check, 0 meaning no problem. A directory gives 0 for reading yet
    // EISDIR for writing.
    int read, write;
  };
  const Case cases[] = {
      {"old.out", 0, 0},
      {"new.out", ENOENT, 0},
      {"nofolder/x.ged", ENOENT, ENOENT},
      {"old.out/x.ged", ENOTDIR, ENOTDIR},
      {"dir.out", 0, EISDIR},
      {"dangling.out", ENOENT, 0},  // the link is replaced, not written through
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readProblem(c.path), c.read) << c.path;
    EXPECT_EQ(writeProblem(c.path), c.write) << c.path;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  // The directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling.out", "dir.out", "old.out"})) << "no probe file left";
  std::ifstream kept("old.out");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x") << "an existing file is not truncated";
  if (::geteuid() != 0) {  // the superuser may write anything
    fs::permissions("old.out", fs::perms::owner_read);
    // The folder is still writable here, so the refusal comes from the mode of the file itself.
    EXPECT_EQ(writeProblem("old.out"), EACCES);
    // Without the write bit the folder can be entered and listed, but no new name can be made in
    // it.
    fs::permissions("dir.out", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(writeProblem("dir.out/new.ged"), EACCES);
    EXPECT_EQ(folderWriteProblem("dir.out"), EACCES);
    fs::permissions("dir.out", fs::perms::owner_all);
  }
  EXPECT_EQ(folderWriteProblem("nofolder"), ENOENT);
  EXPECT_EQ(folderOf("a/b/c.ged"), "a/b");
  EXPECT_EQ(folderOf("c.ged"), ".");
  EXPECT_EQ(folderOf("/c.ged"), "/");
}

}  // namespace
