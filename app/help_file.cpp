/*
 * Turns the text of the help file into a map from context number to topic and looks topics up in
 * it. loadHelp reads the whole file and passes it to parseHelp; helpTopic copies a topic out, or
 * makes a stock one.
 */
#include "app/help_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace stirpex::app {

namespace {

constexpr const char kMarker[] = ".topic ";
// Less one for the terminating null that sizeof counts.
constexpr size_t kMarkerLen = sizeof kMarker - 1;

void trimTrailingBlankLines(std::string* text) {
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ' || text->back() == '\r'))
    text->pop_back();
}

}  // namespace

void parseHelp(const std::string& content, HelpFile* out) {
  std::istringstream in(content);
  std::string line;
  HelpTopic* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    char* end = nullptr;
    long ctx = 0;
    // end stays null unless the line begins with the marker; ".topic 12 Trees" gives context 12
    // and the title "Trees".
    if (line.compare(0, kMarkerLen, kMarker) == 0) ctx = std::strtol(line.c_str() + kMarkerLen, &end, 10);
    // A marker without a number is plain text.
    if (end && end != line.c_str() + kMarkerLen) {
      while (*end == ' ') ++end;
      // A number that comes twice starts its topic afresh, so the last one in the file counts.
      current = &out->topics[static_cast<int>(ctx)];
      current->title = end;
      current->text.clear();
      continue;
    }
    if (current) current->text += line + "\n";
  }
  for (auto& [ctx, topic] : out->topics) trimTrailingBlankLines(&topic.text);
}

bool loadHelp(const std::string& path, HelpFile* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  parseHelp(content.str(), out);
  return true;
}

HelpTopic helpTopic(const HelpFile& file, int ctx) {
  auto it = file.topics.find(ctx);
  if (it != file.topics.end()) return it->second;
  return HelpTopic{"Help", "No help available in this context."};
}

}  // namespace stirpex::app
