#include "trees/report_format.h"

#include <cstdio>

namespace stirpex {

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

namespace {

// Byte values with the letters A to Z folded to lower case.
struct FoldTable {
  unsigned char fold[256];
  FoldTable() {
    for (int i = 0; i < 256; ++i)
      fold[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
};
const FoldTable foldTable;

}  // namespace

int sortCompareReportLines(const void* a, const void* b) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < REPORT_LINE_SIZE; ++i) {
    int c = foldTable.fold[x[i]] - foldTable.fold[y[i]];
    if (c != 0) return c;
  }
  return 0;
}

std::string reportLineXref(const std::string& line) {
  if (line.size() <= REPORT_XREF_AT) return "";
  auto trimmed = [](std::string text) {
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(" \r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  std::string tree = trimmed(line.substr(REPORT_TREE_AT, REPORT_TREE_WIDTH));
  if (tree.empty() || tree.find_first_not_of("0123456789") != std::string::npos) return "";
  return trimmed(line.substr(REPORT_XREF_AT, REPORT_XREF_WIDTH));
}

}  // namespace stirpex
