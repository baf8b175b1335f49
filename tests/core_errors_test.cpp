#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/reporter.h"

using namespace stirpex::core;

namespace {

using stirpex::core::Error;
using stirpex::core::Reporter;

// Keeps the error boxes it is shown.
class BoxReporter : public Reporter {
 public:
  std::vector<std::string> boxes;
  void error(const std::string& text) override { boxes.push_back(text); }
  void notice(const std::string&) override {}

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

// Each test runs in an operation of its own reporter, as every job does.
class NumberedErrorTest : public ::testing::Test {
 protected:

  // Raises code (with reason, if any): the error thrown, or null when none is.
  std::unique_ptr<Error> thrown(int16_t code, const std::string& reason = "") {
    try {
      raiseErrorBecause(screen_, code, reason);
    } catch (const Error& error) {
      return std::make_unique<Error>(error);
    }
    return nullptr;
  }
  BoxReporter screen_;
  Reporter::Operation test_{screen_};
};

// What each class of codes says, and which end the program. The IO and GEDPROC texts have
// two blanks before "occurred".
TEST_F(NumberedErrorTest, EachCodeHasItsMessageAndReach) {
  struct Case {
    int16_t code;
    const char* text;
    bool fatal;
  };
  const Case cases[] = {
      {-5, "GEDCOM ERROR:  Memory Error Number -5 has occurred", true},
      {3, "GEDCOM ERROR:  Memory Error Number 3 has occurred", true},
      {99, "GEDCOM ERROR:  Memory Error Number 99 has occurred", true},
      {100, "GEDCOM ERROR:  IO Error Number 100 has  occurred", true},
      {199, "GEDCOM ERROR:  IO Error Number 199 has  occurred", true},
      {200, "GEDCOM ERROR:  Bad GEDCOM Error Number 200 has occurred", false},
      {299, "GEDCOM ERROR:  Bad GEDCOM Error Number 299 has occurred", false},
      {303, "GEDCOM ERROR:  GEDPROC Error Number 303 has  occurred", false},
      {399, "GEDCOM ERROR:  GEDPROC Error Number 399 has  occurred", false},
      {401, "GEDCOM ERROR:  GEDHASH Error Number 401 has occurred", false},
      {410, "Could Not Open A File.", true},
      {412, "Stirpex does not support GEDCOM files that span multiple disks.", false},
      {499, "GEDCOM ERROR:  GEDHASH Error Number 499 has occurred", false},
      {500, "", false},
      {32000, "", false},
  };
  for (const Case& c : cases) {
    GedErrorAction a = errorAction(c.code);
    EXPECT_EQ(a.text, c.text) << c.code;
    EXPECT_EQ(a.fatal, c.fatal) << c.code;
  }
}

// A fatal code unwinds with its message, its number and what failed on the next line; the
// screen is not shown it on the way (the boundary shows it).
TEST_F(NumberedErrorTest, FatalCodeIsThrownWithItsNumberAndReason) {
  auto error = thrown(150, failureText("reading", "family.ged", EIO));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), "GEDCOM ERROR:  IO Error Number 150 has  occurred\nreading family.ged: Input/output error");
  EXPECT_EQ(error->code(), 150);
  EXPECT_TRUE(error->fatal());

  error = thrown(410, "opening a.ged: Permission denied");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error->what()), "Could Not Open A File.\nopening a.ged: Permission denied");
  EXPECT_EQ(error->code(), 410);

  error = thrown(3);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), "GEDCOM ERROR:  Memory Error Number 3 has occurred") << "no reason, no second line";
  EXPECT_TRUE(screen_.boxes.empty());
}

// A warning is shown and the job goes on; its reason belongs to that warning only; a code
// without a text says nothing.
TEST_F(NumberedErrorTest, WarningIsShownNotThrown) {
  EXPECT_EQ(thrown(408, failureText("writing the index file", "GDHab12cd", ENOSPC)), nullptr);
  EXPECT_EQ(thrown(408), nullptr);
  EXPECT_EQ(thrown(600, "nothing to say"), nullptr);
  EXPECT_EQ(screen_.boxes, (std::vector<std::string>{
                               "GEDCOM ERROR:  GEDHASH Error Number 408 has occurred\n"
                               "writing the index file GDHab12cd: No space left on device",
                               "GEDCOM ERROR:  GEDHASH Error Number 408 has occurred"}));
}

// The program's own refusal of a name it cannot open reads as the fatal error 410 does: its
// message, and what failed and why on the next line.
TEST(OpenFailedText, NamesTheFileAndTheReasonAsError410Does) {
  EXPECT_EQ(openFailedText("creating", "nofolder/x.ged", ENOENT),
            "Could Not Open A File.\ncreating nofolder/x.ged: No such file or directory");
  EXPECT_EQ(openFailedText("opening", "a\x1b[2Jb.ged", EACCES),
            "Could Not Open A File.\nopening a\u241B[2Jb.ged: Permission denied")
      << "control characters of the name shown as signs";
  EXPECT_EQ(errorAction(410).text, GED_MSG_OPEN_FAILED);
}

// In an operation each warning is shown once, when first raised; an inner operation counts on
// its own and the outer goes on counting after it; a warning raised with no reporter (as on a
// helper thread) goes to standard error and to no reporter.
TEST_F(NumberedErrorTest, WarningsOncePerOperation) {
  const std::string w405 = "GEDCOM ERROR:  GEDHASH Error Number 405 has occurred";
  const std::string w406 = "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred";
  for (int i = 0; i < 1000; ++i) raiseError(screen_, 405);
  raiseError(screen_, 406);
  {
    Reporter::Operation report(screen_);
    raiseError(screen_, 405);
    raiseError(screen_, 405);
  }
  raiseError(screen_, 405);
  raiseError(screen_, 406);
  EXPECT_EQ(screen_.boxes, (std::vector<std::string>{w405, w406, w405}));
  std::string elsewhere;
  std::thread([&] {
    ::testing::internal::CaptureStderr();
    raiseError(405);
    elsewhere = ::testing::internal::GetCapturedStderr();
  }).join();
  EXPECT_EQ(elsewhere, w405 + "\n");
  EXPECT_EQ(screen_.boxes.size(), 3u) << "none was handed on that thread";
}

// A reporter that holds warnings: one line per warning when the operation ends, with its
// count.
class HoldingReporter : public BoxReporter {
 protected:
  bool holdsWarnings() const override { return true; }
  void showWarning(const std::string& text, uint32_t count) override {
    boxes.push_back(text + " x" + std::to_string(count));
  }
};

// The held warnings come when their operation ends, also when an error unwinds out of it:
// before the boundary shows that error.
TEST(HeldWarnings, ShownWithTheirCountsWhenTheOperationEnds) {
  HoldingReporter reporter;
  {
    Reporter::Operation indexing(reporter);
    for (int i = 0; i < 3; ++i) raiseError(reporter, 405);
    raiseError(reporter, 406);
    reporter.warning("Seek error in jumpRecord\n");
    EXPECT_TRUE(reporter.boxes.empty()) << "held until the end";
  }
  EXPECT_EQ(reporter.boxes, (std::vector<std::string>{"GEDCOM ERROR:  GEDHASH Error Number 405 has occurred x3",
                                                      "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred x1",
                                                      "Seek error in jumpRecord\n x1"}));
  reporter.boxes.clear();
  try {
    Reporter::Operation split(reporter);
    raiseError(reporter, 406);
    raiseError(reporter, 406);
    throw Error("Insert error\n");
  } catch (const Error& error) {
    reporter.boxes.push_back(error.text());
  }
  EXPECT_EQ(reporter.boxes, (std::vector<std::string>{"GEDCOM ERROR:  GEDHASH Error Number 406 has occurred x2",
                                                      "Insert error\n"}));
}

}  // namespace
