// The forms of GEDCOM lines that every reader of lines must read alike: each line end, a
// byte-order mark, blanks and tabs before levels and between fields, empty lines, a line
// longer than the engine's line buffer and a last line without an end. One small file per
// form, with where each physical line and each record's level digit stands.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace line_cases {

struct LineCase {
  const char* name;
  const char* eol;        // the end of every line
  bool bom = false;       // a UTF-8 byte-order mark before the first line
  const char* lead = "";  // before each level number
  const char* sep = " ";  // between the fields
  bool emptyLines = false;  // an empty line before each record after the header
  size_t noteLength = 20;   // characters of the NOTE value
  bool lastEnded = true;    // the trailer line has its end
};

inline const std::vector<LineCase>& lineCases() {
  static const std::vector<LineCase> cases = {
      {"LF", "\n"},
      {"CR LF", "\r\n"},
      {"CR alone", "\r"},
      {"byte-order mark", "\r\n", true},
      {"blanks and tabs", "\n", false, " \t ", "\t "},
      {"empty lines", "\r\n", false, "", " ", true},
      {"empty lines, CR alone", "\r", false, "", " ", true},
      {"long line", "\r\n", false, "", " ", false, 700},
      {"long line, CR alone", "\r", false, "", " ", false, 600},
      {"long line, LF, line end at the cut", "\n", false, "", " ", false, 299 - 7},
      {"no end after the trailer", "\n", false, "", " ", false, 20, false},
  };
  return cases;
}

// A file of one form: its bytes, its physical lines with their ends, and the offset of the
// level digit of each record's first line by the record's xref.
struct LineFile {
  std::string bytes;
  std::vector<std::string> lines;
  std::map<std::string, uint64_t> levelAt;
  std::string note;  // the NOTE value
};

inline LineFile lineFile(const LineCase& c) {
  LineFile f;
  f.note = std::string(c.noteLength, 'n');
  const std::string sep = c.sep;
  struct Line {
    int level;
    std::string text;  // after the level and its blank
    bool opensRecord;
  };
  const std::vector<Line> lines = {
      {0, "HEAD", true},
      {1, "CHAR" + sep + "UTF-8", false},
      {0, "@I1@" + sep + "INDI", true},
      {1, "NAME" + sep + "John /Smith/", false},
      {1, "NOTE" + sep + f.note, false},
      {1, "FAMS" + sep + "@F1@", false},
      {0, "@F1@" + sep + "FAM", true},
      {1, "HUSB" + sep + "@I1@", false},
      {0, "TRLR", true},
  };
  if (c.bom) f.bytes = "\xEF\xBB\xBF";
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (c.emptyLines && l.opensRecord && i > 0) {
      f.lines.push_back(c.eol);
      f.bytes += c.eol;
    }
    std::string line = (i == 0 ? f.bytes : std::string()) + c.lead;
    uint64_t digit = (i == 0 ? 0 : f.bytes.size()) + line.size();
    if (l.opensRecord && l.text[0] == '@') f.levelAt[l.text.substr(0, l.text.find('@', 1) + 1)] = digit;
    line += std::to_string(l.level) + sep + l.text;
    if (i + 1 < lines.size() || c.lastEnded) line += c.eol;
    if (i == 0) f.bytes.clear();
    f.lines.push_back(line);
    f.bytes += line;
  }
  return f;
}

}  // namespace line_cases
