// The number of generations as the dialog and the command line give it: what it means and
// what is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "trees/requests.h"

using namespace stirpex::trees;

namespace {

using stirpex::trees::parseGenerations;

TEST(Generations, APositiveDecimalIntegerAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"1", 1},
      {"50", 50},
      {"0050", 50},
      {"16383", 16383},
      {"16384", 16384},
      {"40000", 40000},
      {"2147483647", 2147483647},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"-1", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"3x", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseGenerations(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(stirpex::trees::badGenerationsText("3x"), "Bad \"Number of Generations\" Field: 3x");
}

}  // namespace
