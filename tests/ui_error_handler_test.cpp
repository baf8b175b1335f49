// The table of numbered errors: box text, end of the program, result.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/ged_screen_ui.h"

namespace {

// Runs a table of error codes through gedErrorActionFor and compares the box text, the fatal flag
// and, for errors that are not fatal, the result. Codes come from the edges and the inside of each
// number range, together with single codes that differ from their neighbours.
TEST(ErrorHandler, ActionByCode) {
  struct Case {
    int16_t code;
    std::string text;
    bool fatal;
    int16_t result;
  };
  // Texts match to the character, double spaces included. An empty text does not settle the
  // result: 302 and 413 give 1, while 500 and 32000 give 201.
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
      {412, "Varnel does not support GEDCOM files that span multiple disks.", false, 201},
      {413, "", false, 1},
      {499, "GEDCOM ERROR:  GEDHASH Error Number 499 has occurred", false, 201},
      {500, "", false, 201},
      {32000, "", false, 201},
  };
  for (const Case& c : cases) {
    GedErrorAction a = gedErrorActionFor(c.code);
    EXPECT_EQ(a.text, c.text) << c.code;
    EXPECT_EQ(a.fatal, c.fatal) << c.code;
    // The 0 in the fatal rows is only a filler and is not compared.
    if (!c.fatal) {
      EXPECT_EQ(a.result, c.result) << c.code;
    }
  }
}

}  // namespace
