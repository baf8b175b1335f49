// Limits of the cross-reference index, each tried at, one under and one over
// its size: xrefs of 11 characters in the builder (and of any length beyond),
// lookup texts of every length, and long paths of the index's files and of
// volumes. Run under AddressSanitizer in CI, so a write past any buffer fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "index/ged_file.h"
#include "support/test_support.h"

using namespace stirpex::index;

namespace fs = std::filesystem;

namespace {

std::vector<int16_t>& raised = raisedCodes();

const auto count = countRaised;

// A scratch folder as the current directory (index files are made there).
class IndexBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    raised.clear();
    recordRaisedCodes(true);
    scratch_.emplace("bounds_index_");
    dir_ = scratch_->path().string();
  }
  void TearDown() override {
    scratch_.reset();
    recordRaisedCodes(false);
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Index files left in the scratch folder.
  static int indexFiles(const std::string& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      n += e.path().filename().string().rfind("GDH", 0) == 0;
    return n;
  }
  std::optional<ScratchDir> scratch_;
  std::string dir_;
};

// The builder complains from the 12th xref character on (once a character), and still finds
// the record, whatever the xref's length, in the xref map and on disk alike.
TEST_F(IndexBounds, BuilderXrefLengthAroundEleven) {
  struct Row {
    size_t length;
    int errors405;
  };
  // 29 and 30: the longest jump texts, typed without "@" (the window appends one); 19 and 20
  // around the longest key of a page on disk; 65535 and 65536 around the longest of the map.
  for (size_t budget : {GED_XREF_MEMORY_BUDGET, size_t(0)}) {
    for (Row row : {Row{10, 0}, Row{11, 0}, Row{12, 1}, Row{13, 2}, Row{19, 8}, Row{20, 9}, Row{29, 18},
                    Row{30, 19}, Row{100, 89}, Row{200, 189}, Row{299, 288}, Row{512, 501}, Row{513, 502},
                    Row{65535, 65524}, Row{65536, 65525}}) {
      SCOPED_TRACE(std::to_string(row.length) + " characters, map budget " + std::to_string(budget));
      raised.clear();
      std::string xref(row.length - 1, 'I');
      xref += '7';
      std::string head = "0 HEAD\r\n";
      write("long.ged", head + "0 @I1@ INDI\r\n0 @" + xref + "@ INDI\r\n1 NAME A /B/\r\n0 TRLR\r\n");
      GedFile file("long.ged", budget, &recordingReporter());
      EXPECT_EQ(count(405), row.errors405);
      uint64_t at = head.size() + 13;
      EXPECT_EQ(file.lookup("@" + xref + "@"), at);
      EXPECT_EQ(file.lookup(xref), at);
      EXPECT_EQ(file.lookup(xref + "@"), at);
      EXPECT_EQ(file.lookup(xref.substr(0, row.length - 1)), GED_NO_PLACE);
      EXPECT_EQ(file.lookup("I1"), head.size());
      EXPECT_EQ(file.index().size(), 2u);
    }
  }
}

// An xref with no closing "@" runs on through line ends; the build neither overruns nor
// loses the records before it.
TEST_F(IndexBounds, BuilderUnclosedXref) {
  std::string tail(70000, 'x');
  write("open.ged", "0 @I1@ INDI\n0 @" + tail + "\n0 TRLR\n");
  GedFile file("open.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  EXPECT_EQ(file.lookup("I1"), 0u);
  EXPECT_GT(count(405), 0);
}

// Lookup texts of every length up to and beyond the 16-bit key length.
TEST_F(IndexBounds, LookupTextLengths) {
  write("small.ged", "0 @I1@ INDI\n0 TRLR\n");
  GedFile file("small.ged", GED_XREF_MEMORY_BUDGET, &recordingReporter());
  for (size_t n : {0u, 1u, 2u, 19u, 20u, 300u, 65535u, 65536u, 70000u}) {
    SCOPED_TRACE(n);
    std::string text(n, 'I');
    EXPECT_EQ(file.lookup("@" + text + "@"), GED_NO_PLACE);
  }
  EXPECT_EQ(file.lookup("@"), GED_NO_PLACE);
  EXPECT_EQ(file.lookup("@@"), GED_NO_PLACE);
  EXPECT_EQ(file.lookup(""), GED_NO_PLACE);
}

// The xrefs on disk in a current folder far deeper than a short path field: made, found,
// and removed with the file.
TEST_F(IndexBounds, XrefsOnDiskInADeepFolder) {
  fs::path deep = fs::path(dir_) / std::string(100, 'a') / std::string(100, 'b') / std::string(60, 'c');
  fs::create_directories(deep);
  fs::current_path(deep);
  std::string text = "0 HEAD\n";
  for (int i = 0; i < 1200; ++i) text += "0 @I" + std::to_string(i) + "@ INDI\n";
  write("deep.ged", text + "0 TRLR\n");
  {
    GedFile file("deep.ged", 0, &recordingReporter());
    EXPECT_EQ(indexFiles(deep.string()), 1);  // the sorted xrefs
    EXPECT_EQ(file.lookup("I1199"), text.size() - 15);
    EXPECT_EQ(file.lookup("I0"), 7u);
  }
  EXPECT_EQ(indexFiles(deep.string()), 0);
  EXPECT_EQ(count(409) + count(408) + count(402), 0);
  fs::current_path(dir_);
}

// A GEDCOM file continued in a volume, both in a folder whose path is far longer than
// the 120 bytes of the original path field: the build follows it into the volume.
TEST_F(IndexBounds, VolumesInADeepFolder) {
  fs::path deep = fs::path(dir_) / std::string(200, 'v') / std::string(200, 'w');
  fs::create_directories(deep);
  write((deep / "FAMILY.GED").string(), "0 HEAD\r\n0 @I1@ INDI\r\n");
  write((deep / "FAMILY.G00").string(), "0 @I9@ INDI\r\n0 TRLR\r\n");
  std::string base = (deep / "FAMILY.GED").string();
  ASSERT_GT(base.size(), 400u);
  GedFile file(base, GED_XREF_MEMORY_BUDGET, &recordingReporter());
  EXPECT_EQ(file.lookup("I1"), 8u);
  EXPECT_EQ(file.lookup("I9"), makePlace(0, 0));
  EXPECT_EQ(file.volumePath(0), (deep / "FAMILY.G00").string());
  EXPECT_EQ(count(410) + count(412), 0);
}

}  // namespace
