// GedXrefDisk: keys of every length that fits, added once, twice or three times, some of them
// also in an xref map, sealed and then found as a plain map of the same adds would answer,
// also where no file can be made or a file stops taking writes; the files it made are gone
// with it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "index/xref_disk.h"
#include "index/xref_map.h"
#include "support/test_support.h"

using namespace stirpex::index;

namespace fs = std::filesystem;

namespace {

int indexFiles(const fs::path& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("GDH", 0) == 0) ++n;
  return n;
}

// A key of the given length made of the number n (letters and digits, as xrefs are).
std::string keyOf(uint64_t n, size_t length) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string key(length, 'I');
  for (size_t i = length; i-- > 1 && n > 0; n /= 36) key[i] = kChars[n % 36];
  return key;
}

struct DiskCase {
  const char* name;
  size_t keys;      // distinct keys added to the disk
  size_t mapKeys;   // distinct keys put in the map first (some of them come again on disk)
  bool shortOnly;   // keys of 1 to 3 bytes only (many records to a page)
};

void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class XrefDiskTest : public ::testing::TestWithParam<DiskCase> {
 protected:
  void SetUp() override {
    scratch_.emplace("stirpex_xref_disk");
    raisedCodes().clear();
    recordRaisedCodes(true);
  }
  void TearDown() override {
    recordRaisedCodes(false);
    scratch_.reset();
  }
  std::optional<ScratchDir> scratch_;
};

TEST_P(XrefDiskTest, AnswersAsAMapOfTheSameAdds) {
  const DiskCase& c = GetParam();
  std::mt19937_64 random(c.keys * 7 + c.mapKeys);
  GedXrefMap map(size_t(8) << 20, c.mapKeys);
  std::map<std::string, uint64_t> inMap, onDisk;
  std::vector<std::string> mapKeys;
  for (size_t i = 0; i < c.mapKeys; ++i) {
    std::string key = "M" + std::to_string(i);
    ASSERT_EQ(map.insert(key.data(), key.size(), 1000 + i), 1);
    inMap[key] = 1000 + i;
    mapKeys.push_back(key);
  }
  GedXrefDisk disk;
  EXPECT_TRUE(disk.empty());
  size_t added = 0, duplicates = 0;
  uint64_t place = 1;
  auto add = [&](const std::string& key) {
    disk.add(key.data(), key.size(), place);
    ++added;
    auto m = inMap.find(key);
    if (m != inMap.end()) {
      m->second = place;  // the map takes the new place
      ++duplicates;
    } else if (!onDisk.emplace(key, place).second) {
      onDisk[key] = place;  // the later place stays
      ++duplicates;
    }
    place += 1 + random() % 1000;
  };
  std::vector<std::string> keys;
  for (size_t i = 0; i < c.keys; ++i) {
    size_t length = c.shortOnly ? 1 + i % 3 : 1 + random() % GED_XREF_DISK_KEY;
    std::string key = keyOf(c.shortOnly ? i : random(), length);
    keys.push_back(key);
    add(key);
    // Some keys come again later, a few of them twice; some keys of the map come again here.
    if (i % 7 == 0) keys.push_back(key);
    if (i % 91 == 0) keys.push_back(key);
    if (!mapKeys.empty() && i % 13 == 0) add(mapKeys[random() % mapKeys.size()]);
  }
  for (size_t i = c.keys; i < keys.size(); ++i) add(keys[i]);
  EXPECT_EQ(disk.size(), added);

  size_t reported = 0;
  disk.seal(&map, [&](std::string_view, uint64_t, uint64_t) { ++reported; });
  EXPECT_TRUE(disk.sealed());
  EXPECT_EQ(reported, duplicates);
  EXPECT_EQ(disk.size(), onDisk.size());
  // The spill file is gone; the sorted file stays while the object lives.
  EXPECT_EQ(indexFiles(scratch_->path()), onDisk.empty() ? 0 : 1);

  for (auto& [key, at] : onDisk) ASSERT_EQ(disk.find(key.data(), key.size()), at) << key;
  for (auto& [key, at] : inMap) {
    ASSERT_EQ(disk.find(key.data(), key.size()), UINT64_MAX) << key;
    ASSERT_EQ(map.place(map.find(key.data(), key.size())), at) << key;
  }
  for (const char* absent : {"", "NOT-THERE", "I", "IIIIIIIIIIIIIIIIIIIII"})
    if (!onDisk.count(absent)) {
      EXPECT_EQ(disk.find(absent, std::strlen(absent)), UINT64_MAX) << absent;
    }

}

INSTANTIATE_TEST_SUITE_P(Cases, XrefDiskTest,
                         ::testing::Values(DiskCase{"Nothing", 0, 0, false}, DiskCase{"OneKey", 1, 0, false},
                                           DiskCase{"AFewKeysAndAMap", 50, 20, false},
                                           DiskCase{"ShortKeysFillManyPages", 40000, 0, true},
                                           DiskCase{"EveryLengthWithAMap", 120000, 5000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The files go with the object; one that someone else removed first is reported (415) on
// standard error, the build's reporter being done with by then.
TEST(XrefDiskFiles, AreRemovedWithTheObject) {
  ScratchDir scratch("stirpex_xref_disk");
  raisedCodes().clear();
  recordRaisedCodes(true);
  for (bool removedFirst : {false, true}) {
    SCOPED_TRACE(removedFirst);
    std::string said;
    {
      GedXrefDisk disk(&recordingReporter());
      for (int i = 0; i < 5000; ++i) {
        std::string key = "I" + std::to_string(i);
        disk.add(key.data(), key.size(), uint64_t(i));
      }
      EXPECT_EQ(indexFiles(scratch.path()), 1);  // the spill file
      disk.seal(nullptr, [](std::string_view, uint64_t, uint64_t) {});
      EXPECT_EQ(indexFiles(scratch.path()), 1);  // the sorted file
      EXPECT_EQ(disk.find("I4999", 5), 4999u);
      if (removedFirst)
        for (auto& e : fs::directory_iterator(scratch.path())) fs::remove(e.path());
      ::testing::internal::CaptureStderr();
    }
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(indexFiles(scratch.path()), 0);
    EXPECT_EQ(said, removedFirst ? "GEDCOM ERROR:  GEDHASH Error Number 415 has occurred\n" : "");
    EXPECT_TRUE(raisedCodes().empty());
  }
  recordRaisedCodes(false);
}

// A limit on file sizes makes every write at or beyond limit fail, and one across it short.
// Where no file can be made (the current folder is gone) or the files stop taking writes (from
// the first chunk on, from halfway through the spill on, while the pages are written), the
// disk says so once and keeps its bytes in memory: every key is found as it would be, and no
// file is left. (The spill is written while the keys come, on a thread of its own: a limit
// that ends before the seal may not have met its writes yet.)
TEST(XrefDiskFiles, AnswerTheSameWhereTheyCannotBeMadeOrWritten) {
  ScratchDir scratch("stirpex_xref_disk");
  auto fill = [](GedXrefDisk& disk) {
    // Enough that the partitions write chunks to the spill file while the keys come.
    for (int i = 0; i < 300000; ++i) {
      std::string key = "I" + std::to_string(i % 250000);  // the last 50000 come twice
      disk.add(key.data(), key.size(), uint64_t(i));
    }
  };
  struct Case {
    const char* what;
    bool gone;         // the current folder is removed before the first key
    rlim_t addLimit;   // bytes a file may take while the keys are added
    rlim_t sealLimit;  // and while they are sealed
    int16_t code;      // reported once
  } cases[] = {
      {"no file can be made", true, RLIM_INFINITY, RLIM_INFINITY, 409},
      {"the first chunk", false, 100, 100, 408},
      {"halfway through the spill", false, 3000000, 3000000, 408},
      {"while the pages are written", false, RLIM_INFINITY, 300000, 408},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raisedCodes().clear();
    recordRaisedCodes(true);
    fs::path here = scratch.path() / "here";
    fs::create_directory(here);
    fs::current_path(here);
    if (c.gone) fs::remove(here);
    {
      GedXrefDisk disk(&recordingReporter());
      size_t duplicates = 0;
      {
        FileSizeLimit limit(c.addLimit);
        fill(disk);
      }
      {
        FileSizeLimit limit(c.sealLimit);
        disk.seal(nullptr, [&](std::string_view, uint64_t, uint64_t) { ++duplicates; });
      }
      EXPECT_EQ(raisedCodes(), std::vector<int16_t>{c.code});
      EXPECT_TRUE(disk.inMemory());
      EXPECT_EQ(duplicates, 50000u);
      EXPECT_EQ(disk.size(), 250000u);
      EXPECT_EQ(disk.find("I7", 2), 250007u);
      EXPECT_EQ(disk.find("I249999", 7), 249999u);
      EXPECT_EQ(disk.find("I250000", 7), UINT64_MAX);
      if (!c.gone) EXPECT_EQ(indexFiles(here), 0);
    }
    fs::current_path(scratch.path());
    fs::remove_all(here);
    recordRaisedCodes(false);
  }
}

}  // namespace
