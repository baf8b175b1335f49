#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/reporter.h"
#include "core/screen.h"

namespace {

struct ClassCase {
  int16_t code;
  const char* message;
};

class ErrorReportTest : public ::testing::Test {
 protected:
  void TearDown() override { ged_set_error_handler(nullptr); }

  // Runs ged_error with no handler and returns what it wrote to stderr.
  static std::string report(int16_t code, GedNode* node, int16_t* result) {
    ::testing::internal::CaptureStderr();
    *result = ged_error(code, node);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(ErrorReportTest, ClassBoundariesSelectTheirMessages) {
  const ClassCase cases[] = {
      {-5, "GEDCOM ERROR:  Memory Error Number -5 has occurred\n"},
      {1, "GEDCOM ERROR:  Memory Error Number 1 has occurred\n"},
      {99, "GEDCOM ERROR:  Memory Error Number 99 has occurred\n"},
      {100, "GEDCOM ERROR:  IO Error Number 100 has occurred\n"},
      {199, "GEDCOM ERROR:  IO Error Number 199 has occurred\n"},
      {200, "GEDCOM ERROR:  Bad GEDCOM Error Number 200 has occurred\n"},
      {299, "GEDCOM ERROR:  Bad GEDCOM Error Number 299 has occurred\n"},
      {300, "GEDCOM ERROR:  GEDPROC Error Number 300 has occurred\n"},
      {399, "GEDCOM ERROR:  GEDPROC Error Number 399 has occurred\n"},
      {400, "GEDCOM ERROR:  GEDHASH Error Number 400 has occurred\n"},
      {499, "GEDCOM ERROR:  GEDHASH Error Number 499 has occurred\n"},
      {500, ""},
      {32767, ""},
  };
  for (const auto& c : cases) {
    int16_t result = 0;
    EXPECT_EQ(report(c.code, nullptr, &result), c.message) << "code " << c.code;
    EXPECT_EQ(result, 1) << "code " << c.code;
  }
}

TEST_F(ErrorReportTest, LineOfTheNodeFollowsTheMessage) {
  char text[] = "@I1@ INDI";
  GedNode node{text, nullptr, nullptr, nullptr, 9};
  int16_t result = 0;
  EXPECT_EQ(report(205, &node, &result),
            "GEDCOM ERROR:  Bad GEDCOM Error Number 205 has occurred\nLINE: @I1@ INDI\n");

  GedNode noText{nullptr, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(report(413, &noText, &result), "GEDCOM ERROR:  GEDHASH Error Number 413 has occurred\n");
  EXPECT_EQ(report(500, &node, &result), "") << "no line either above the classes";
}

int16_t lastCode;
GedNode* lastNode;
int16_t answering201(int16_t code, GedNode* node) {
  lastCode = code;
  lastNode = node;
  return 201;
}

TEST_F(ErrorReportTest, HandlerTakesOverAndNullRestoresDefault) {
  char text[] = "1 NAME x";
  GedNode node{text, nullptr, nullptr, nullptr, 8};
  ged_set_error_handler(answering201);
  EXPECT_EQ(ged_error_handler(), &answering201);
  for (int16_t code : {int16_t(3), int16_t(150), int16_t(600)}) {
    int16_t result = 0;
    EXPECT_EQ(report(code, &node, &result), "");
    EXPECT_EQ(result, 201);
    EXPECT_EQ(lastCode, code);
    EXPECT_EQ(lastNode, &node);
  }

  ged_set_error_handler(nullptr);
  EXPECT_EQ(ged_error_handler(), nullptr);
  int16_t result = 0;
  EXPECT_EQ(report(3, nullptr, &result), "GEDCOM ERROR:  Memory Error Number 3 has occurred\n");
  EXPECT_EQ(result, 1);
}

// The program's table of numbered errors: box text, end of the program, result.
TEST(ErrorTable, ActionByCode) {
  struct Case {
    int16_t code;
    std::string text;
    bool fatal;
    int16_t result;
  };
  const Case cases[] = {
      {-5, "GEDCOM ERROR:  Memory Error Number -5 has occurred", true, 0},
      {3, "GEDCOM ERROR:  Memory Error Number 3 has occurred", true, 0},
      {100, "GEDCOM ERROR:  IO Error Number 100 has  occurred", true, 0},
      {150, "GEDCOM ERROR:  IO Error Number 150 has  occurred", true, 0},
      {199, "GEDCOM ERROR:  IO Error Number 199 has  occurred", true, 0},
      {201, "GEDCOM ERROR:  Bad GEDCOM Error Number 201 has occurred", false, 201},
      {250, "GEDCOM ERROR:  Bad GEDCOM Error Number 250 has occurred", false, 201},
      {302, "", false, 1},
      {303, "GEDCOM ERROR:  GEDPROC Error Number 303 has  occurred", false, 201},
      {304, "GEDCOM ERROR:  GEDPROC Error Number 304 has  occurred", false, 201},
      {401, "GEDCOM ERROR:  GEDHASH Error Number 401 has occurred", false, 201},
      {410, "Could Not Open A File.", true, 0},
      {412, "Stirpex does not support GEDCOM files that span multiple disks.", false, 201},
      {413, "", false, 1},
      {499, "GEDCOM ERROR:  GEDHASH Error Number 499 has occurred", false, 201},
      {500, "", false, 201},
      {32000, "", false, 201},
  };
  for (const Case& c : cases) {
    GedErrorAction a = ged_error_action(c.code);
    EXPECT_EQ(a.text, c.text) << c.code;
    EXPECT_EQ(a.fatal, c.fatal) << c.code;
    if (!c.fatal) {
      EXPECT_EQ(a.result, c.result) << c.code;
    }
  }
}

// Keeps the error boxes the numbered errors give through the program's table.
class BoxReporter : public stirpex::core::Reporter {
 public:
  std::vector<std::string> boxes;
  void error(const std::string& text) override { boxes.push_back(text); }
  void notice(const std::string&) override {}

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

BoxReporter* installed = nullptr;

int16_t toInstalled(int16_t code, GedNode*) { return stirpex::core::reportNumberedError(*installed, code); }

class ScreenErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installed = &screen_;
    ged_set_error_handler(toInstalled);
  }
  void TearDown() override {
    ged_set_error_handler(nullptr);
    installed = nullptr;
  }
  BoxReporter screen_;
};

TEST_F(ScreenErrorTest, BoxesAndResultsOfTheTable) {
  EXPECT_EQ(ged_error(201, nullptr), 201);
  EXPECT_EQ(ged_error(302, nullptr), 1);
  EXPECT_EQ(ged_error(413, nullptr), 1);
  EXPECT_EQ(ged_error(600, nullptr), 201);
  EXPECT_EQ(screen_.boxes, std::vector<std::string>{"GEDCOM ERROR:  Bad GEDCOM Error Number 201 has occurred"});
}

// The program's own refusal of a name it cannot open reads as the fatal error 410 does: its
// message, and what failed and why on the next line.
TEST(OpenFailedText, NamesTheFileAndTheReasonAsError410Does) {
  EXPECT_EQ(ged_open_failed_text("creating", "nofolder/x.ged", ENOENT),
            "Could Not Open A File.\ncreating nofolder/x.ged: No such file or directory");
  EXPECT_EQ(ged_open_failed_text("opening", "a\x1b[2Jb.ged", EACCES),
            "Could Not Open A File.\nopening a\u241B[2Jb.ged: Permission denied")
      << "control characters of the name shown as signs";
  EXPECT_EQ(ged_error_action(410).text, GED_MSG_OPEN_FAILED);
}

TEST_F(ScreenErrorTest, FatalCodesEndTheProgramWith255) {
  EXPECT_EXIT(ged_error(410, nullptr), ::testing::ExitedWithCode(255), "Could Not Open A File\\.");
  EXPECT_EXIT(ged_error(150, nullptr), ::testing::ExitedWithCode(255), "IO Error Number 150 has  occurred");
}

// What failed follows the table's text on a line of its own, in the box and on standard error,
// for that report only; a text-less code stays silent.
TEST_F(ScreenErrorTest, ReasonIsTheSecondLineOfThatReportOnly) {
  EXPECT_EQ(ged_error_because(408, ged_failure("writing the index file", "GDHab12cd", ENOSPC)), 201);
  EXPECT_EQ(ged_error_because(413, "no line for this one"), 1);
  EXPECT_EQ(ged_error(408, nullptr), 201);
  EXPECT_EQ(screen_.boxes, (std::vector<std::string>{
                               "GEDCOM ERROR:  GEDHASH Error Number 408 has occurred\n"
                               "writing the index file GDHab12cd: No space left on device",
                               "GEDCOM ERROR:  GEDHASH Error Number 408 has occurred"}));
  EXPECT_EQ(ged_error_reason(), "");
  ged_set_error_handler(nullptr);
  ::testing::internal::CaptureStderr();
  ged_error_because(410, "opening a.ged: Permission denied");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "GEDCOM ERROR:  GEDHASH Error Number 410 has occurred\nopening a.ged: Permission denied\n");
}

// In an operation each warning is shown once, when first raised; outside one every time;
// an inner operation counts on its own and the outer goes on counting after it.
TEST_F(ScreenErrorTest, WarningsOncePerOperation) {
  const std::string w405 = "GEDCOM ERROR:  GEDHASH Error Number 405 has occurred";
  const std::string w406 = "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred";
  {
    stirpex::core::Reporter::Operation indexing(screen_);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(ged_error(405, nullptr), 201) << "the result stays";
    ged_error(406, nullptr);
    {
      stirpex::core::Reporter::Operation report(screen_);
      ged_error(405, nullptr);
      ged_error(405, nullptr);
    }
    ged_error(405, nullptr);
    ged_error(406, nullptr);
  }
  ged_error(405, nullptr);
  ged_error(405, nullptr);
  EXPECT_EQ(screen_.boxes, (std::vector<std::string>{w405, w406, w405, w405, w405}));
}

// A reporter that holds warnings: one line per warning when the operation ends, with its
// count; what it holds can be shown before (a fatal message), and then is not shown again.
class HoldingReporter : public BoxReporter {
 protected:
  bool holdsWarnings() const override { return true; }
  void showWarning(const std::string& text, uint32_t count) override {
    boxes.push_back(text + " x" + std::to_string(count));
  }
};

TEST(HeldWarnings, ShownWithTheirCountsWhenTheOperationEnds) {
  HoldingReporter reporter;
  {
    stirpex::core::Reporter::Operation indexing(reporter);
    for (int i = 0; i < 3; ++i) stirpex::core::reportNumberedError(reporter, 405);
    stirpex::core::reportNumberedError(reporter, 406);
    reporter.warning("Seek error in jumpRecord\n");
    EXPECT_TRUE(reporter.boxes.empty()) << "held until the end";
  }
  EXPECT_EQ(reporter.boxes, (std::vector<std::string>{"GEDCOM ERROR:  GEDHASH Error Number 405 has occurred x3",
                                                      "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred x1",
                                                      "Seek error in jumpRecord\n x1"}));
  reporter.boxes.clear();
  {
    stirpex::core::Reporter::Operation split(reporter);
    reporter.warning("406");
    reporter.warning("406");
    reporter.showHeld();  // as before a fatal message
    EXPECT_EQ(reporter.boxes, std::vector<std::string>{"406 x2"});
  }
  EXPECT_EQ(reporter.boxes, std::vector<std::string>{"406 x2"}) << "not shown twice";
}

TEST(FatalError, GoesToTheSinkAndNeverReturnsEvenFromASinkThatDoes) {
  ged_set_fatal_sink([](const char* text) { std::fprintf(stderr, "sink: %s\n", text); });
  EXPECT_EXIT(fatalError("gone"), ::testing::ExitedWithCode(255), "sink: gone");
  ged_set_fatal_sink(nullptr);
  EXPECT_EXIT(fatalError("gone too"), ::testing::ExitedWithCode(255), "gone too");
}

}  // namespace
