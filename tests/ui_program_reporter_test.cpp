// The program's reporter while a window draws: what would open a box then is kept for the
// window to show once drawn, and still counts for its operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "toolkit/ged_screen_ui.h"

using namespace stirpex::core;
using namespace stirpex::toolkit;

namespace {

using stirpex::toolkit::ProgramReporter;

TEST(ProgramReporter, WarningsRaisedWhileDrawingAreTheWindowsToShow) {
  ProgramReporter reporter;
  stirpex::core::Reporter::Operation viewing(reporter);
  std::vector<std::string> kept;
  {
    ProgramReporter::Hold hold(reporter);
    raiseError(reporter, 202);
    raiseError(reporter, 202);
    raiseError(reporter, 303);
    kept = hold.take();
    raiseError(reporter, 202);
    EXPECT_TRUE(hold.take().empty()) << "already raised in this operation";
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"GEDCOM ERROR:  Bad GEDCOM Error Number 202 has occurred",
                                            "GEDCOM ERROR:  GEDPROC Error Number 303 has  occurred"}));
}

}  // namespace
