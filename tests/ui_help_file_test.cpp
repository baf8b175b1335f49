// The help file format, and the shipped help file's topics.
#include <gtest/gtest.h>

#include <string>

#include "app/help_file.h"

using namespace stirpex::app;

namespace {

TEST(HelpFile, TopicsByMarkedHeadings) {
  HelpFile file;
  parseHelp(
      "comment before any topic\n"
      ".topic 0 Start\r\nfirst line\nsecond line\n\n\n"
      ".topic 34\nreport name\n"
      ".topic x not a number\n"
      "still 34\n",
      &file);
  // Two topics only: the line before the first heading belongs to none, and ".topic x" has no
  // number, so it stays as text of 34. The count comes before the subscripts below, which would
  // add a missing key.
  ASSERT_EQ(file.topics.size(), 2u);
  EXPECT_EQ(file.topics[0].title, "Start");
  // The blank lines that end a topic are dropped, the break between its lines is kept.
  EXPECT_EQ(file.topics[0].text, "first line\nsecond line");
  EXPECT_EQ(file.topics[34].title, "");
  EXPECT_EQ(file.topics[34].text, "report name\n.topic x not a number\nstill 34");
  EXPECT_EQ(helpTopic(file, 7).text, "No help available in this context.");
}

TEST(HelpFile, ShippedFileHasEveryContext) {
  HelpFile file;
  ASSERT_TRUE(loadHelp(STIRPEX_TEST_FIXTURES "/../../data/STIRPHLP.HLP", &file));
  for (int ctx : {0, 4, 5, 8, 9, 11, 12, 13, 14, 15, 16, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 48, 49}) {
    auto it = file.topics.find(ctx);
    // Stops the test here, since the next line dereferences the iterator.
    ASSERT_NE(it, file.topics.end()) << "context " << ctx;
    // A heading with no text, or only a few words under it, does not pass.
    EXPECT_GT(it->second.text.size(), 80u) << "context " << ctx;
  }
  HelpFile missing;
  EXPECT_FALSE(loadHelp("/nonexistent/STIRPHLP.HLP", &missing));
}

}  // namespace
