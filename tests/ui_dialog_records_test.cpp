// Transfer of dialog values into the plain records: fields are cut, never overrun.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/dialog_records.h"

namespace {

// Stores dialog values into fixed-size records and reads them back, so a value too long for its
// field returns shortened. The first two tests fill the memory with a non-zero byte beforehand,
// which keeps untouched bytes from passing as written ones. The last test reads a bare char array
// directly.
TEST(DialogRecords, ActionRecordKeepsChoicesAndCutsTheReportName) {
  ActionData data;
  std::memset(&data, 0x7f, sizeof data);
  actionStore(data, ActionFields{ACTION_VIEW, true, "family.lst"});
  EXPECT_EQ(data.action, ACTION_VIEW);
  EXPECT_EQ(data.options, ACTION_AUTO_SPLIT);
  EXPECT_STREQ(data.reportName, "family.lst");
  // Zeros up to the end of the field show that the whole tail is cleared, not just one terminator
  // written over the 0x7f fill.
  for (size_t i = std::strlen("family.lst"); i < sizeof data.reportName; ++i) EXPECT_EQ(data.reportName[i], 0);

  actionStore(data, ActionFields{ACTION_TREES, false, std::string(80, 'r')});
  EXPECT_EQ(data.options, 0);
  EXPECT_EQ(std::strlen(data.reportName), sizeof data.reportName - 1);
  ActionFields back = actionFields(data);
  EXPECT_EQ(back.action, ACTION_TREES);
  EXPECT_FALSE(back.autoSplit);
  // 80 characters go in and 49 come back: the field has 50 bytes, the last kept for the
  // terminator.
  EXPECT_EQ(back.reportName, std::string(49, 'r'));
}

TEST(DialogRecords, CreateGedRecordRoundTripsAndCutsEachField) {
  // The guard sits directly behind the record, so a write past the record's end changes its 'G'
  // bytes.
  struct Guarded {
    CreateGedData data;
    char guard[16];
  } g;
  std::memset(&g, 'G', sizeof g);
  createGedStore(g.data, CreateGedFields{std::string(60, 'x'), CREATE_GED_DESCENDANTS,
                                         CREATE_GED_DIRECT_SPOUSES, std::string(150, 'f'),
                                         "123456789012", std::string(120, 'c')});
  EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(16, 'G'));
  CreateGedFields back = createGedFields(g.data);
  EXPECT_EQ(back.xref, std::string(39, 'x'));
  EXPECT_EQ(back.direction, CREATE_GED_DESCENDANTS);
  EXPECT_EQ(back.spouses, CREATE_GED_DIRECT_SPOUSES);
  EXPECT_EQ(back.fileName, std::string(99, 'f'));
  EXPECT_EQ(back.generations, "12345678");
  EXPECT_EQ(back.comments, std::string(99, 'c'));

  // Reuses the filled record: shorter values must leave nothing of the longer ones behind.
  createGedStore(g.data, CreateGedFields{"@I12@", CREATE_GED_ALL, CREATE_GED_ALL_SPOUSES, "Tree.ged", "50",
                                         CREATE_GED_COMMENTS});
  back = createGedFields(g.data);
  EXPECT_EQ(back.xref, "@I12@");
  EXPECT_EQ(back.fileName, "Tree.ged");
  EXPECT_EQ(back.generations, "50");
  EXPECT_EQ(back.comments, "Not included yet");
}

TEST(DialogRecords, FieldWithoutTerminatorReadsOnlyItsOwnBytes) {
  char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(ged_field_text(field, sizeof field), "abcd");
}

}  // namespace
