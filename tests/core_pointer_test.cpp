// What a value is (pointer, null pointer or text) and what a raw line names when
// clicked: the one rule every reader of pointers goes by.
#include <gtest/gtest.h>

#include <string>

#include "core/pointer.h"

using namespace stirpex::core;

namespace {

TEST(PointerRule, ValuesThatAreTextAndValuesThatPoint) {
  struct Case {
    const char* value;
    GedValueKind kind;
    const char* key;
  };
  const Case cases[] = {
      {"@I1@", GedValueKind::Pointer, "I1"},
      {"@I372431381856@", GedValueKind::Pointer, "I372431381856"},
      {"@F3@ FAM\r\n", GedValueKind::Pointer, "F3"},  // what follows the closing "@" does not count
      {"@VOID@", GedValueKind::NullPointer, "VOID"},
      {"@VOID@\r\n", GedValueKind::NullPointer, "VOID"},
      {"@void@", GedValueKind::Pointer, "void"},  // GEDCOM's null pointer is spelt in capitals
      {"@@me on the forum", GedValueKind::Text, ""},
      {"@@", GedValueKind::Text, ""},
      {"@", GedValueKind::Text, ""},
      {"@I1", GedValueKind::Text, ""},  // no closing "@"
      {"@#DGREGORIAN@ 1900", GedValueKind::Text, ""},
      {"@N#1@", GedValueKind::Text, ""},
      {"@ the farm@", GedValueKind::Text, ""},
      {"@I 1@", GedValueKind::Text, ""},
      {"@I1\n@", GedValueKind::Text, ""},
      {" @I1@", GedValueKind::Text, ""},  // a value begins where its first byte is
      {"lea.moreau@@example.fr", GedValueKind::Text, ""},
      {"", GedValueKind::Text, ""},
      {nullptr, GedValueKind::Text, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(null)");
    std::string_view key = "unchanged";
    EXPECT_EQ(valueKind(c.value, &key), c.kind);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(isPointer(c.value), c.kind == GedValueKind::Pointer);
  }
}

TEST(PointerRule, WhatAClickOnALineOpens) {
  struct Case {
    const char* line;
    const char* target;  // nullptr: nothing
  };
  const Case cases[] = {
      {"0 @I1@ INDI", "@I1@ INDI"},  // a record's own line opens it again
      {"1 @N3@ NOTE text", "@N3@ NOTE text"},
      {"\xEF\xBB\xBF" "0 @I1@ INDI", "@I1@ INDI"},
      {"1 FAMS @F1@", "@F1@"},
      {"  2\tSOUR @S1@ p. 4", "@S1@ p. 4"},
      {"1 FAMC @VOID@", nullptr},
      {"2 CONT @@me on the forum", nullptr},
      {"1 NOTE see @I1@ for more", nullptr},
      {"2 DATE @#DJULIAN@ 1700", nullptr},
      {"0 HEAD", nullptr},
      {"xxx @I1@", nullptr},  // a piece of a long line, no level number
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const char* target = lineTarget(c.line);
    EXPECT_EQ(target ? std::string(target) : "-", c.target ? c.target : "-");
  }
}

}  // namespace
