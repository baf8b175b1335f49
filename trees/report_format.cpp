#include "trees/report_format.h"

#include <cstdio>

std::string reportLine(const char* tree, const char* xref, const char* name) {
  char line[REPORT_LINE_SIZE + 1];
  std::snprintf(line, sizeof line, REPORT_LINE_PATTERN, REPORT_TREE_WIDTH, REPORT_TREE_WIDTH, tree,
                REPORT_XREF_WIDTH, REPORT_XREF_WIDTH, xref, REPORT_NAME_WIDTH, REPORT_NAME_WIDTH,
                name);
  return line;
}

std::string reportHeading() {
  return reportLine(REPORT_HEAD_TREE, REPORT_HEAD_XREF, REPORT_HEAD_NAME);
}
