#include "trees/ged_date.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace stirpex::trees {

namespace {

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must be 1 to 12, since it indexes the table directly.
int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Hands each word of a date value to take, upper case, without calendar escapes and
// parenthesised phrases, until take returns true; true when it did.
template <typename Take>
bool forEachDateWord(const std::string& value, Take take) {
  std::string word;
  int depth = 0;
  bool escape = false;
  auto flush = [&] {
    if (word.empty()) return false;
    if (take(word)) return true;
    word.clear();
    return false;
  };
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (escape) {
      if (c == '@') escape = false;
      continue;
    }
    if (c == '@' && i + 1 < value.size() && value[i + 1] == '#') {
      if (flush()) return true;
      escape = true;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) {
      --depth;
      continue;
    }
    if (depth > 0) continue;
    if (std::isspace(c)) {
      if (flush()) return true;
      continue;
    }
    word.push_back(static_cast<char>(std::toupper(c)));
  }
  return flush();
}

// The words of a date value (see forEachDateWord).
std::vector<std::string> dateWords(const std::string& value) {
  std::vector<std::string> words;
  forEachDateWord(value, [&](const std::string& word) {
    words.push_back(word);
    return false;
  });
  return words;
}

// The year of a word such as "1850" or "1750/51"; -1 when it is none.
int yearOf(const std::string& word) {
  size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
  // Three or four digits make a year, so a day such as "12" is not taken for one.
  if (digits < 3 || digits > 4) return -1;
  if (digits < word.size() && word[digits] != '/') return -1;
  return std::stoi(word.substr(0, digits));
}

int monthOf(const std::string& word) {
  for (int m = 0; m < 12; ++m)
    if (word == kMonths[m]) return m + 1;
  return 0;
}

bool beforeChrist(const std::string& word) { return word == "B.C." || word == "BC" || word == "B.C"; }

}  // namespace

std::string dateYear(const std::string& value) {
  // Most dates end the search at their first or second word: no list of words is made.
  std::string year;
  forEachDateWord(value, [&](const std::string& word) {
    if (yearOf(word) < 0) return false;
    year = word.substr(0, word.find('/'));
    return true;
  });
  return year;
}

std::optional<GedDay> latestDate(const std::string& value) {
  std::vector<std::string> words = dateWords(value);
  std::optional<GedDay> latest;
  bool openEnd = false;  // the last bound read was "AFT": no upper bound
  int pendingMonth = 0, pendingDay = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "AFT" || w == "FROM") {
      openEnd = true;
      continue;
    }
    if (w == "TO" || w == "AND" || w == "BEF") {
      openEnd = false;
      continue;
    }
    if (int m = monthOf(w)) {
      pendingMonth = m;
      continue;
    }
    bool bc = i + 1 < words.size() && beforeChrist(words[i + 1]) &&
              w.find_first_not_of("0123456789") == std::string::npos && w.size() <= 4;
    int year = bc ? std::atoi(w.c_str()) : yearOf(w);
    if (year < 0) {
      bool number = !w.empty() && w.size() <= 2 && std::isdigit(static_cast<unsigned char>(w[0]));
      pendingDay = number ? std::atoi(w.c_str()) : 0;
      if (!number) pendingMonth = 0;
      continue;
    }
    if (bc) year = -year;
    GedDay day;
    day.year = year;
    day.month = pendingMonth ? pendingMonth : 12;
    int last = daysInMonth(year > 0 ? year : 1, day.month);
    day.day = pendingMonth && pendingDay >= 1 && pendingDay <= last ? pendingDay : last;
    if (!latest || *latest < day) latest = day;
    pendingMonth = pendingDay = 0;
  }
  // "FROM 1900" alone or "AFT 1900" leaves the end open; "FROM 1900 TO 1920" closes it.
  if (openEnd) return std::nullopt;
  return latest;
}

GedDay dayYearsBefore(const GedDay& day, int years) {
  GedDay out = day;
  out.year -= years;
  if (out.month == 2 && out.day == 29 && !leapYear(out.year)) out.day = 28;
  return out;
}

}  // namespace stirpex::trees
