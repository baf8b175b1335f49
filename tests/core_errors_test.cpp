#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "core/node.h"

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

}  // namespace
