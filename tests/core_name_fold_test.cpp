// Folding of names for Find Person: case, accents, the letters that do not
// decompose, surname slashes and white space.
#include <gtest/gtest.h>

#include "core/name_fold.h"

using namespace stirpex::core;

namespace {

TEST(NameFold, FoldsCaseAccentsSlashesAndBlanks) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Müller", "muller"},
      {"MULLER", "muller"},
      {"Mu\xCC\x88ller", "muller"},  // u and a combining diaeresis
      {"Johann /Weber/", "johann weber"},
      {"  Anna   Maria\t/Schäfer/  ", "anna maria schafer"},
      {"Straße", "strasse"},
      {"STRASSE", "strasse"},
      {"Ærø Œuvre", "aero oeuvre"},
      {"Søren Łukasz Đorđe Þór", "soren lukasz dorde thor"},
      {"Núñez Çelik Ångström", "nunez celik angstrom"},
      {"Dvořák Škoda Żółć", "dvorak skoda zolc"},
      {"Nguyễn", "nguyen"},
      {"Ivanova Иванова", "ivanova иванова"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(foldName(c.text), c.folded) << c.text;
}

TEST(NameFold, InvalidBytesArePassedOver) {
  // A Latin-1 byte that is not UTF-8 is dropped rather than breaking the text.
  EXPECT_EQ(foldName("M\xFCller"), "mller");
}

}  // namespace
