// GEDCOM date values as the engine reads them: the year a list shows, and the
// latest day a date can stand for ("12 MAR 1850" that day, "MAR 1850" the
// month's last day, "BET 1900 AND 1920" the end of 1920). Calendar escapes
// ("@#DJULIAN@") and phrases in parentheses are passed over; "B.C." years
// count as before year 1.
#pragma once

#include <optional>
#include <string>

namespace stirpex::trees {

struct GedDay {
  int year = 0;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  auto operator<=>(const GedDay&) const = default;
};

// The first year a date value names, as written ("1850" of "ABT 1850"), or "".
std::string dateYear(const std::string& value);
// The latest day the date value can stand for; none when it names no year or has no
// upper bound ("AFT 1900").
std::optional<GedDay> latestDate(const std::string& value);
// The same day years earlier (29 February becomes 28 February where needed).
GedDay dayYearsBefore(const GedDay& day, int years);

}  // namespace stirpex::trees
