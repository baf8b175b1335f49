// The help file: plain text, one topic per help context. A line
// ".topic N" (N the context number, optionally followed by a title) starts a
// topic; the lines up to the next such line are its text. Lines before the
// first topic are comments.
#pragma once

#include <map>
#include <string>

namespace stirpex::app {

struct HelpTopic {
  std::string title;
  std::string text;
};

struct HelpFile {
  std::map<int, HelpTopic> topics;
};

// Reads the help file at path into out; false when it cannot be opened.
bool loadHelp(const std::string& path, HelpFile* out);
// Parses help text into out.
void parseHelp(const std::string& content, HelpFile* out);
// The topic for ctx, or a topic saying that no help is available.
HelpTopic helpTopic(const HelpFile& file, int ctx);

}  // namespace stirpex::app
