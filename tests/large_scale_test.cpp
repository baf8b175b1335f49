// Real sizes, made at test time: an index of three million records that finds
// every key (its first records in the xref map, the rest on disk), a file
// past 4 GiB whose record beyond the mark is indexed and listed, a report many
// times the sort's memory, and a file whose xrefs pass the map's budget.
// Labelled "large": a few seconds each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/errors.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "index/xref_disk.h"
#include "index/xref_map.h"
#include "trees/split_all.h"
#include "trees/tree_back_links.h"
#include "trees/tree_join.h"
#include "trees/tree_report.h"
#include "trees_test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::trees;

namespace {

using namespace trees_test;
namespace fs = std::filesystem;

class LargeScale : public TreesTest {};

// Keys of record n: individuals and families alternate, as in an export.
std::string keyOf(uint32_t n) { return (n % 2 ? "F" : "I") + std::to_string(n); }

TEST_F(LargeScale, IndexOfThreeMillionRecordsFindsEveryKey) {
  constexpr uint32_t kRecords = 3000000;
  std::vector<uint64_t> offsets(kRecords);
  {
    FILE* out = std::fopen("big.ged", "wb");
    ASSERT_NE(out, nullptr);
    std::string text = "0 HEAD\r\n";
    uint64_t at = text.size();
    std::fputs(text.c_str(), out);
    for (uint32_t n = 0; n < kRecords; ++n) {
      text = "0 @" + keyOf(n) + (n % 2 ? "@ FAM\r\n" : "@ INDI\r\n");
      offsets[n] = at;
      at += text.size();
      std::fputs(text.c_str(), out);
    }
    std::fputs("0 TRLR\r\n", out);
    ASSERT_EQ(std::fclose(out), 0);
  }
  GedFile file("big.ged");
  EXPECT_EQ(file.index().size(), kRecords);
  ASSERT_NE(file.index().map(), nullptr);
  // More records than the xref map's memory holds: the rest went to disk.
  EXPECT_GT(file.index().map()->size(), 0u);
  EXPECT_FALSE(file.index().allMapped());
  for (uint32_t n = 0; n < kRecords; ++n) {
    std::string key = keyOf(n);
    ASSERT_EQ(file.lookup(key.c_str()), offsets[n]) << key;
  }
  EXPECT_EQ(file.lookup("I3000000"), GED_NO_PLACE);
  EXPECT_EQ(file.lookup("F0"), GED_NO_PLACE);
}

// A file of 4 GiB and a little more, almost all of it a hole: a header whose note line runs
// on (as NUL bytes) past the 4 GiB mark, then an individual and the trailer.
TEST_F(LargeScale, RecordPastFourGibIsIndexedAndListed) {
  const uint64_t kMark = uint64_t(1) << 32;
  const std::string head = "0 HEAD\r\n1 NOTE ";
  const std::string tail = "\r\n0 @I1@ INDI\r\n1 NAME Past /Mark/\r\n0 TRLR\r\n";
  const uint64_t recordAt = kMark + 100 + 2;
  {
    int fd = ::open("huge.ged", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(kMark + 100)), ssize_t(tail.size()));
    ASSERT_EQ(::close(fd), 0);
  }
  ASSERT_GT(fs::file_size("huge.ged"), kMark);
  GedFile file("huge.ged");
  EXPECT_EQ(file.index().size(), 1u);
  EXPECT_EQ(file.lookup("I1"), recordAt);
  ASSERT_TRUE(stirpex::trees::createTreeReport(file, {}, screen));
  std::string report = readFile("tree.out");
  EXPECT_NE(report.find("       1                   I1                         Past /Mark/\n"), std::string::npos)
      << report;
  EXPECT_EQ(readFile("splitall.in"), "1\r\n@I1@ INDI\r\n");
  EXPECT_TRUE(screen.errors.empty());
}

// A report of 200,000 individuals (about 13 MB) through blocks of 256 KB merged four at a time
// (several passes) is the report sorted in one block in memory, byte for byte, and leaves no
// file of the sort behind.
TEST_F(LargeScale, ReportPastTheSortsMemoryIsTheReportSortedInMemory) {
  const std::string ged = generatedGedcomFile("--individuals 200000 --trees 40", "report.ged");
  ASSERT_FALSE(ged.empty());
  GedFile file(ged.c_str());
  stirpex::trees::ReportRequest whole;
  whole.report = "whole.out";
  whole.sort.blockLimit = 64u << 20;
  ASSERT_TRUE(stirpex::trees::createTreeReport(file, whole, screen));
  const std::string list = readFile("splitall.in");
  stirpex::trees::ReportRequest blocks;
  blocks.report = "blocks.out";
  blocks.sort.blockLimit = 256u << 10;
  blocks.sort.fanIn = 4;
  ASSERT_TRUE(stirpex::trees::createTreeReport(file, blocks, screen));
  const std::string report = readFile("blocks.out");
  EXPECT_GT(report.size(), 40 * size_t(blocks.sort.blockLimit));
  EXPECT_TRUE(report == readFile("whole.out"));
  EXPECT_TRUE(list == readFile("splitall.in"));
  EXPECT_EQ(files(), (std::vector<std::string>{"blocks.out", "splitall.in", "whole.out"}));
  EXPECT_TRUE(screen.errors.empty());
}

// Every file of the folder by name, with its bytes.
std::map<std::string, std::string> folderFiles(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = readFile(e.path().string());
  return out;
}

// The tree report and split-all of a file of 50,000 individuals are the same, file for file
// and byte for byte, whether its xrefs all fit the xref map, pass a small map's budget (the
// rest on disk, the trees marked by the join) or are all on disk, and when the file past the
// map is walked instead.
TEST_F(LargeScale, XrefsPastTheMapGiveTheSameTreesAndFiles) {
  const std::string ged = generatedGedcomFile("--individuals 50000 --trees 20", "past.ged");
  ASSERT_FALSE(ged.empty());
  struct Budget {
    const char* folder;
    size_t bytes;
    bool allMapped;
    bool walked;  // the file walked rather than joined
  };
  const Budget budgets[] = {{"whole", size_t(1) << 30, true, false},
                            {"small", 256u << 10, false, false},
                            {"none", 0, false, false},
                            {"walked", 256u << 10, false, true}};
  std::map<std::string, std::string> expected;
  for (const Budget& b : budgets) {
    SCOPED_TRACE(b.folder);
    fs::create_directory(b.folder);
    fs::current_path(b.folder);
    {
      GedFile file(ged.c_str(), b.bytes);
      EXPECT_EQ(file.index().allMapped(), b.allMapped);
      if (!b.allMapped && !b.walked) {
        stirpex::trees::TreeJoin join({ged, "tree.out", file.index().size(), 0, false});
        EXPECT_TRUE(join.run(nullptr)) << "the join stands for the file";
      }
      TreeBackLinks links;
      GedFileHandle treeList;
      stirpex::trees::ReportRequest request;
      if (b.walked) request.graphBudget = 0;
      ASSERT_TRUE(stirpex::trees::createTreeReport(file, request, screen, &treeList, &links));
      stirpex::trees::splitAllTrees(file, {}, screen, treeList.get(), nullptr, nullptr, &links);
    }
    fs::current_path("..");
    std::map<std::string, std::string> written = folderFiles(b.folder);
    EXPECT_GT(written.size(), 20u);
    if (expected.empty()) {
      expected = written;
      continue;
    }
    ASSERT_EQ(written.size(), expected.size());
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(written[name] == bytes) << name;
  }
  EXPECT_TRUE(screen.errors.empty());
}

}  // namespace
