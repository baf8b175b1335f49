// The Action dialog's record: its choices, and the report request it becomes.
#include <gtest/gtest.h>

#include <string>

#include "app/dialog_records.h"

using namespace stirpex::app;

namespace {

// Stores two sets of dialog fields in one record and checks the action, the options and the report
// name passed on to the request.
TEST(DialogRecords, ActionRecordKeepsChoicesAndAReportNameOfAnyLength) {
  ActionData data;
  actionStore(data, ActionFields{ACTION_VIEW, true, "family.lst"});
  EXPECT_EQ(data.action, ACTION_VIEW);
  EXPECT_EQ(data.options, ACTION_AUTO_SPLIT);
  EXPECT_EQ(reportRequestOf(data).report, "family.lst");

  const std::string longName = std::string(120, 'r') + ".out";
  // Reuses the record, so false must clear the option set before.
  actionStore(data, ActionFields{ACTION_TREES, false, longName});
  EXPECT_EQ(data.action, ACTION_TREES);
  EXPECT_EQ(data.options, 0);
  EXPECT_EQ(reportRequestOf(data).report, longName);
}

}  // namespace
