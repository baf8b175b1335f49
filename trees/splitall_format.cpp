#include "trees/splitall_format.h"

#include <cstring>

#include "trees/tree_output.h"

namespace stirpex::trees {

void splitallWriteEntry(TreeStream out, long tree, const char* startLine) {
  treeWrite(out, std::to_string(tree) + "\r\n");
  treeWrite(out, startLine, std::strlen(startLine));
}

namespace {

// One line up to and including its ending: LF, CR LF, or a lone CR (a start line keeps
// the ending of a CR-only source), or up to the end of the file; false when nothing is left.
bool readWholeLine(FILE* in, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
    if (c == '\r') {
      int next = std::fgetc(in);
      if (next == '\n') line->push_back('\n');
      else if (next != EOF) std::ungetc(next, in);
      break;
    }
  }
  return !line->empty();
}

}  // namespace

bool splitallReadEntry(FILE* in, std::string* numberLine, std::string* startLine) {
  return readWholeLine(in, numberLine) && readWholeLine(in, startLine);
}

std::string splitallOutLine(const char* tree, const char* fileName) {
  char line[SPLITALL_TREE_WIDTH + SPLITALL_FILE_WIDTH + 4];
  std::snprintf(line, sizeof line, SPLITALL_OUT_PATTERN, SPLITALL_TREE_WIDTH, SPLITALL_TREE_WIDTH,
                tree, SPLITALL_FILE_WIDTH, SPLITALL_FILE_WIDTH, fileName);
  return line;
}

}  // namespace stirpex::trees
