// The files a run wrote are known by their place on disk, whatever name they were given by:
// only those are replaced without the overwrite question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/output_check.h"
#include "support/test_support.h"

using namespace stirpex::app;

namespace fs = std::filesystem;

namespace {

TEST(OutputCheck, WrittenFilesAreKnownByTheirPlace) {
  ScratchDir scratch("ui_output_check_");
  fs::create_directory("sub");
  std::ofstream("tree.out") << "x";
  const std::string here = fs::current_path().string();
  EXPECT_FALSE(outputWrittenByThisRun("tree.out"));
  outputWritten("tree.out");
  for (const std::string& name : {std::string("tree.out"), std::string("./tree.out"), std::string("sub/../tree.out"),
                                  here + "/tree.out"})
    EXPECT_TRUE(outputWrittenByThisRun(name)) << name;
  for (const std::string& name : {std::string("sub/tree.out"), std::string("Tree.out"), std::string("tree.out2")})
    EXPECT_FALSE(outputWrittenByThisRun(name)) << name;
  fs::create_symlink(here + "/sub", "link");
  outputWritten("link/new.ged");
  EXPECT_TRUE(outputWrittenByThisRun("sub/new.ged")) << "a linked folder is the folder itself";
}

}  // namespace
